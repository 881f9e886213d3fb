// The table model's four renderings: each only lays out rows and dividers.
#include "table.h"

#include <sstream>

namespace report {

namespace {

size_t chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string padded(const std::string& s, size_t width, align a) {
  const size_t n = chars(s);
  if (n >= width) return s;
  const std::string fill(width - n, ' ');
  return a == align::right ? fill + s : s + fill;
}

void trim_end(std::string& line) { line.erase(line.find_last_not_of(' ') + 1); }

std::string markdown_cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

std::string render_plain_text(const table& t) {
  std::vector<size_t> width(t.columns.size());
  for (size_t c = 0; c < t.columns.size(); ++c) {
    width[c] = chars(t.columns[c].header);
    for (const auto& row : t.rows) width[c] = std::max(width[c], chars(row[c]));
  }
  std::ostringstream out;
  auto line = [&](auto cell) {
    std::string l;
    for (size_t c = 0; c < t.columns.size(); ++c)
      l += (c ? "  " : "") + padded(cell(c), width[c], t.columns[c].alignment);
    trim_end(l);
    out << l << "\n";
  };
  line([&](size_t c) { return t.columns[c].header; });
  line([&](size_t c) { return std::string(width[c], '-'); });
  for (const auto& row : t.rows) line([&](size_t c) { return row[c]; });
  return out.str();
}

// Numbers grouped in the columns of numbers, for the renderings people read.
table with_grouped_numbers(const table& t) {
  table g = t;
  for (auto& row : g.rows)
    for (size_t c = 0; c < row.size() && c < g.columns.size(); ++c)
      if (g.columns[c].alignment == align::right || g.columns[c].group_digits)
        row[c] = grouped(row[c]);
  return g;
}

}  // namespace

std::string render_text(const table& t) { return render_plain_text(with_grouped_numbers(t)); }

std::string render_markdown(const table& shown) {
  const table t = with_grouped_numbers(shown);
  std::ostringstream out;
  out << "|";
  for (const column& c : t.columns) out << " " << markdown_cell(c.header) << " |";
  out << "\n|";
  for (const column& c : t.columns) out << (c.alignment == align::right ? "---:|" : "---|");
  out << "\n";
  for (const auto& row : t.rows) {
    out << "|";
    for (const std::string& cell : row) out << " " << markdown_cell(cell) << " |";
    out << "\n";
  }
  return out.str();
}

std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_html(const table& shown) {
  const table t = with_grouped_numbers(shown);
  std::ostringstream out;
  auto cls = [&](size_t c) {
    return t.columns[c].alignment == align::right ? std::string(" class=\"num\"") : std::string();
  };
  out << "<table>\n<thead><tr>";
  for (size_t c = 0; c < t.columns.size(); ++c)
    out << "<th" << cls(c) << ">" << escape_html(t.columns[c].header) << "</th>";
  out << "</tr></thead>\n<tbody>\n";
  for (const auto& row : t.rows) {
    out << "<tr>";
    for (size_t c = 0; c < row.size(); ++c)
      out << "<td" << cls(c) << ">" << escape_html(row[c]) << "</td>";
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
  return out.str();
}

std::string render_csv(const table& t) {
  auto cell = [](const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  std::ostringstream out;
  for (size_t c = 0; c < t.columns.size(); ++c) out << (c ? "," : "") << cell(t.columns[c].header);
  out << "\n";
  for (const auto& row : t.rows) {
    for (size_t c = 0; c < row.size(); ++c) out << (c ? "," : "") << cell(row[c]);
    out << "\n";
  }
  return out.str();
}

}  // namespace report
