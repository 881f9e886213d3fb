// Whether another build's program is the same program: the screen it left at its closing line
// against the layout both programs show.
#include <algorithm>
#include <cstring>

#include "results.h"
#include "screens.h"
#include "text.h"

namespace report {

namespace {

using cells = std::vector<std::string>;

using screen_layout::cells_of;

void put(std::vector<cells>& screen, int row, int col, const std::string& text) {
  if (row < 0 || col < 0) return;
  if (screen.size() <= size_t(row)) screen.resize(size_t(row) + 1);
  cells& line = screen[size_t(row)];
  for (const std::string& c : cells_of(text)) {
    if (line.size() <= size_t(col)) line.resize(size_t(col) + 1, " ");
    line[size_t(col++)] = c;
  }
}

std::string joined(const cells& line, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; ++k) out += k < line.size() ? line[k] : " ";
  return out;
}

}  // namespace

screen_check check_screen(const program_screen& layout, const std::vector<std::string>& screen,
                          const std::map<std::string, int64_t>& figures) {
  screen_check out;
  std::vector<cells> shown;
  for (const std::string& line : screen) shown.push_back(cells_of(line));

  std::vector<cells> want;
  put(want, 0, 0, screen_layout::heading_start);
  // The language's name: whatever follows the heading's start, taken over as shown.
  const size_t start = cells_of(screen_layout::heading_start).size();
  if (!shown.empty() && shown[0].size() > start &&
      joined(shown[0], 0, start) == screen_layout::heading_start) {
    out.language = trimmed(joined(shown[0], start, shown[0].size()));
    put(want, 0, int(start), joined(shown[0], start, shown[0].size()));
  }
  for (const screen_layout::placed_text& t : layout.texts) put(want, t.row, t.col, t.text);
  for (int row : layout.test_rows) put(want, row, screen_layout::marker_col, "ok");
  for (const figure_place& f : layout.figures) {
    auto it = figures.find(f.key);
    if (it == figures.end()) continue;
    const std::string digits = std::to_string(it->second);
    put(want, f.row, f.last_digit + 1 - int(digits.size()), digits + f.suffix);
  }
  put(want, layout.closing.row, layout.closing.col, layout.closing.text);

  const size_t rows = std::max(want.size(), shown.size());
  for (size_t r = 0; r < rows; ++r) {
    const cells& w = r < want.size() ? want[r] : cells{};
    const cells& s = r < shown.size() ? shown[r] : cells{};
    auto at = [](const cells& line, size_t k) { return k < line.size() ? line[k] : " "; };
    const size_t width = std::max(w.size(), s.size());
    size_t first = 0;
    while (first < width && at(w, first) == at(s, first)) ++first;
    if (first == width) continue;
    // The differing stretch: up to two equal cells in a row end it ("Gleit" against "Flie\u00df").
    size_t end = first + 1, same = 0;
    for (size_t k = first + 1; k < width && k - first < 40; ++k) {
      if (at(w, k) == at(s, k)) {
        if (++same == 2) break;
      } else {
        same = 0;
        end = k + 1;
      }
    }
    ++out.rows_differing;
    if (out.differences.size() < 3)
      out.differences.push_back("row " + std::to_string(r) + ", column " + std::to_string(first) +
                                ": expected \"" + joined(w, first, end) + "\", shown \"" +
                                joined(s, first, end) + "\"");
  }
  if (out.rows_differing > int(out.differences.size()))
    out.differences.push_back(std::to_string(out.rows_differing - int(out.differences.size())) +
                              " more row(s) differ");
  return out;
}

std::vector<std::string> screen_warnings(const result& r) {
  std::vector<std::string> out;
  for (const run_record& run : r.runs) {
    if (run.screen_differences.empty()) continue;
    std::string line = run.program + " run " + std::to_string(run.run) +
                       ": its screen is not the layout of the programs (";
    for (size_t k = 0; k < run.screen_differences.size(); ++k)
      line += (k ? "; " : "") + run.screen_differences[k];
    out.push_back(line + "); its figures may not measure the same work");
  }
  return out;
}

}  // namespace report
