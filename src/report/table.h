// One table model for every output: columns with their alignment and rows of cells, rendered
// as text, Markdown, HTML and CSV. The report's documents are built from these tables.
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace report {

enum class align { left, right };

struct column {
  std::string header;
  align alignment = align::left;
  // Numbers in it are grouped for people (text, Markdown, HTML), never in CSV; a column of
  // numbers (right-aligned) always is.
  bool group_digits = false;
  // On the page each cell is styled by its own text (the verdicts: "worse" in red); the word
  // stays, so that it reads without colour too.
  bool styled_by_text = false;
};

struct table {
  std::vector<column> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column
  // Optional, row by row: a smaller line under a cell on the page (interval and runs), after
  // it in the other formats; "" or missing where a cell has none.
  std::vector<std::vector<std::string>> sublines;
  // Rows of names and hashes, whose digits are never grouped.
  std::vector<size_t> rows_of_names;
};

// Columns padded to their widest cell (in characters), two blanks apart, the header
// underlined with dashes.
std::string render_text(const table& t);
std::string render_markdown(const table& t);
std::string render_html(const table& t);
// RFC 4180: a cell with a comma, a quote or a line break is quoted, quotes doubled.
std::string render_csv(const table& t);

std::string escape_html(const std::string& text);
// Text from anywhere (a label, a file, a program's message) as Markdown that shows it as it
// is, on one line: pipes, HTML, entities, emphasis and line breaks escaped. A block (a
// paragraph, a heading's or a list item's text) starts no list, heading or code block either.
std::string escape_markdown(const std::string& text, bool block = false);

// The tables of a result, a comparison and results side by side.
table figures_table(const result& r);
table comparison_table(const comparison& c);
table environment_differences_table(const comparison& c);
table side_by_side_table(const std::vector<result>& results, const std::vector<std::string>& names);
// The same for people: each cell the median with its ratio to the baseline column ("1.35×
// slower"), the interval and runs beneath; a last row of each column's environment.
table side_by_side_display_table(const std::vector<result>& results,
                                 const std::vector<std::string>& names, size_t baseline);
// How a value compares with the baseline's: "1.35× slower", "2.00× faster", "1.00×".
std::string ratio_text(double value, double baseline, const std::string& unit,
                       bool higher_is_better);
table environment_table(const environment& env);

// Numbers as the tables show them: whole numbers without a point, others with one decimal.
std::string number_text(double v);
// A figure's value given in 1/scale of its unit, as the tables show it (two decimals when
// scaled).
std::string value_text(double raw, int64_t scale);
// Numbers of five digits or more with their thousands grouped ("10,187,779"), for what people
// read; digits after a point or within a word stay as they are.
std::string grouped(const std::string& text);
// A change as a signed per cent ("+3.2 %"); "-" for NaN.
std::string percent_text(double fraction);
// A p-value to three places; "< 0.001" below that.
std::string p_text(double p);

}  // namespace report
