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
};

struct table {
  std::vector<column> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column
};

// Columns padded to their widest cell (in characters), two blanks apart, the header
// underlined with dashes.
std::string render_text(const table& t);
std::string render_markdown(const table& t);
std::string render_html(const table& t);
// RFC 4180: a cell with a comma, a quote or a line break is quoted, quotes doubled.
std::string render_csv(const table& t);

std::string escape_html(const std::string& text);

// The tables of a result, a comparison and results side by side.
table figures_table(const result& r);
table comparison_table(const comparison& c);
table environment_differences_table(const comparison& c);
table side_by_side_table(const std::vector<result>& results, const std::vector<std::string>& names);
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

}  // namespace report
