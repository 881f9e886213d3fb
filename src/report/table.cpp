// The table model's four renderings: each only lays out rows and dividers.
#include "table.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "number_text.h"
#include "text.h"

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

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80); }

}  // namespace

std::string escape_markdown(const std::string& given, bool block) {
  // One line: a break would end a table row or a heading. Every other control character is
  // U+FFFD, as on the terminal (a tab would start a code block or a nested list).
  std::string text = given;
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  text = printable(text);
  std::string out;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    switch (c) {
      // No HTML and no entity: shown as typed.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // A cell's end, emphasis, code, strikethrough, and the escape itself.
      case '|':
      case '\\':
      case '*':
      case '`':
      case '~': out += '\\'; out += c; break;
      // Underscores inside a word (drawing_benchmark) cannot emphasise; others can.
      case '_':
        if (i == 0 || i + 1 == n || !word_char(text[i - 1]) || !word_char(text[i + 1])) out += '\\';
        out += c;
        break;
      // A bracket makes a link only when followed by its target ("](", "][", "]:").
      case ']':
        if (i + 1 < n && (text[i + 1] == '(' || text[i + 1] == '[' || text[i + 1] == ':')) out += '\\';
        out += c;
        break;
      default: out += c;
    }
  }
  // "## x #": a closing sequence would be taken off a heading.
  if (const size_t last = out.find_last_not_of(' '); last != std::string::npos && out[last] == '#')
    out.insert(last, "\\");
  if (!block || out.empty()) return out;
  // At the start of a block: not a heading, a list item, a task's box, a rule or a code block.
  const auto ends_marker = [&](size_t at) { return at >= out.size() || out[at] == ' '; };
  size_t hashes = 0;
  while (hashes < out.size() && out[hashes] == '#') ++hashes;
  size_t digits = 0;
  while (digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits]))) ++digits;
  if (out[0] == ' ') {
    out = "&#32;" + out.substr(1);  // no indented code block
  } else if (out[0] == '[' || (hashes > 0 && ends_marker(hashes)) ||
             ((out[0] == '-' || out[0] == '+') &&
              (ends_marker(1) || out[1] == '-'))) {
    out.insert(0, "\\");
  } else if (digits > 0 && digits < out.size() && (out[digits] == '.' || out[digits] == ')') &&
             ends_marker(digits + 1)) {
    out.insert(digits, "\\");  // "1. x" is no list item
  }
  return out;
}

namespace {

// A cell with its subline after it, for the formats of one line per row.
std::string cell_text(const table& t, size_t r, size_t c) {
  const std::string& cell = t.rows[r][c];
  if (r >= t.sublines.size() || c >= t.sublines[r].size() || t.sublines[r][c].empty())
    return cell;
  // After a number its interval reads on; after a name what it says is put aside.
  if (c < t.columns.size() && t.columns[c].alignment == align::right)
    return cell + " " + t.sublines[r][c];
  return cell + " (" + t.sublines[r][c] + ")";
}

// The sublines joined to their cells.
table one_line_cells(const table& t) {
  if (t.sublines.empty()) return t;
  table o = t;
  o.sublines.clear();
  for (size_t r = 0; r < t.rows.size(); ++r)
    for (size_t c = 0; c < t.rows[r].size(); ++c) o.rows[r][c] = cell_text(t, r, c);
  return o;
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
  for (auto* rows : {&g.rows, &g.sublines})
    for (size_t r = 0; r < rows->size(); ++r) {
      if (std::find(t.rows_of_names.begin(), t.rows_of_names.end(), r) != t.rows_of_names.end())
        continue;
      auto& row = (*rows)[r];
      for (size_t c = 0; c < row.size() && c < g.columns.size(); ++c)
        if (g.columns[c].alignment == align::right || g.columns[c].group_digits)
          row[c] = grouped(row[c]);
    }
  return g;
}

}  // namespace

namespace {

size_t widest_line(const std::string& text) {
  size_t widest = 0, start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start))
    widest = std::max(widest, chars(text.substr(start, end - start)));
  return widest;
}

// text cut to at most width characters, the last of them an ellipsis where it was cut.
std::string cut(const std::string& text, size_t width) {
  if (chars(text) <= width) return text;
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (kept++ + 1 == width) return text.substr(0, i) + "\u2026";
  }
  return text;
}

// The table without its rows of names, each cell's subline on a row of its own beneath it
// (indented under a name, aligned under a number).
table two_line_rows(const table& t) {
  table o;
  o.columns = t.columns;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    if (std::find(t.rows_of_names.begin(), t.rows_of_names.end(), r) != t.rows_of_names.end())
      continue;
    o.rows.push_back(t.rows[r]);
    if (r >= t.sublines.size()) continue;
    std::vector<std::string> sub = t.sublines[r];
    sub.resize(t.columns.size());
    for (size_t c = 0; c < sub.size(); ++c)
      if (!sub[c].empty() && t.columns[c].alignment == align::left) sub[c] = "  " + sub[c];
    o.rows.push_back(sub);
  }
  return o;
}

// The first column's cells cut so that the table's lines keep within width, but to no fewer
// than a name's first characters.
void cut_first_column(table& t, size_t width) {
  constexpr size_t least = 16;
  size_t total = 2 * (t.columns.size() - 1), first = chars(t.columns[0].header);
  for (size_t c = 0; c < t.columns.size(); ++c) {
    size_t w = chars(t.columns[c].header);
    for (const auto& row : t.rows) w = std::max(w, chars(row[c]));
    total += w;
    if (c == 0) first = w;
  }
  if (total <= width) return;
  const size_t keep = std::max(least, first > total - width ? first - (total - width) : 0);
  for (auto& row : t.rows) row[0] = cut(row[0], keep);
}

// The rows of names as lines below the table: what the row holds, then a line per column with
// the column's name and its cell, each cut to width.
std::string name_lines(const table& t, size_t width) {
  std::string out;
  size_t name_width = 0;
  for (size_t c = 1; c < t.columns.size(); ++c)
    name_width = std::max(name_width, chars(t.columns[c].header));
  for (size_t r : t.rows_of_names) {
    out += "\n" + cut(cell_text(t, r, 0), width) + ":\n";
    for (size_t c = 1; c < t.columns.size(); ++c)
      out += cut("  " + padded(t.columns[c].header, name_width, align::left) + "  " +
                     cell_text(t, r, c),
                 width) +
             "\n";
  }
  return out;
}

}  // namespace

std::string render_text(const table& t, size_t width) {
  const table grouped = with_grouped_numbers(t);
  const std::string one_line = render_plain_text(one_line_cells(grouped));
  if (width == 0 || widest_line(one_line) <= width || (t.sublines.empty() && t.rows_of_names.empty()))
    return one_line;
  table fitted = two_line_rows(grouped);
  cut_first_column(fitted, width);
  return render_plain_text(fitted) + name_lines(grouped, width);
}

std::string render_markdown(const table& shown) {
  const table t = one_line_cells(with_grouped_numbers(shown));
  std::ostringstream out;
  out << "|";
  for (const column& c : t.columns) out << " " << escape_markdown(c.header) << " |";
  out << "\n|";
  for (const column& c : t.columns) out << (c.alignment == align::right ? "---:|" : "---|");
  out << "\n";
  for (const auto& row : t.rows) {
    out << "|";
    for (const std::string& cell : row) out << " " << escape_markdown(cell) << " |";
    out << "\n";
  }
  return out.str();
}

std::string escape_html(const std::string& text) {
  // Control characters are U+FFFD, as on the terminal: most of them may not stand in XML at
  // all, and an SVG chart holding one is no image.
  std::string out;
  for (char c : printable(text)) {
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
    for (size_t c = 0; c < row.size(); ++c) {
      std::string style = cls(c);
      if (c < t.columns.size() && t.columns[c].styled_by_text) {
        std::string name;
        for (char ch : row[c])
          if (std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '-')
            name += ch == ' ' ? '-' : ch;
        style = " class=\"" + name + "\"";
      }
      out << "<td" << style << ">" << escape_html(row[c]);
      const size_t r = size_t(&row - t.rows.data());
      if (r < t.sublines.size() && c < t.sublines[r].size() && !t.sublines[r][c].empty())
        out << "<br><small>" << escape_html(t.sublines[r][c]) << "</small>";
      out << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n";
  return out.str();
}

std::string render_csv(const table& with_sublines) {
  const table t = one_line_cells(with_sublines);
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
