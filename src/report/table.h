// One table model for every output: columns with their alignment and rows of cells, rendered
// as text, Markdown, HTML and CSV. The report's documents are built from these tables
// (result_tables.h).
#pragma once

#include <string>
#include <vector>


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
  // Rows of names and hashes (what each column ran on), whose digits are never grouped; on a
  // terminal too narrow for them they are listed below the table.
  std::vector<size_t> rows_of_names;
};

// Columns padded to their widest cell (in characters), two blanks apart, the header
// underlined with dashes. With a width (a terminal's columns), a table wider than that is
// fitted to it: its rows of names go below it as one line per column (name, then value), a
// cell's subline goes on a line of its own beneath it, the first column's names are cut, and
// so is every line of names, with an ellipsis ("\u2026") where something was cut.
std::string render_text(const table& t, size_t width = 0);
std::string render_markdown(const table& t);
std::string render_html(const table& t);
// RFC 4180: a cell with a comma, a quote or a line break is quoted, quotes doubled.
std::string render_csv(const table& t);

// Text from anywhere as HTML or XML text: markup escaped, control characters but the line end
// as U+FFFD.
std::string escape_html(const std::string& text);
// Text from anywhere (a label, a file, a program's message) as Markdown that shows it as it
// is, on one line: pipes, HTML, entities, emphasis and line breaks escaped, other control
// characters as U+FFFD. A block (a paragraph, a heading's or a list item's text) starts no
// list, heading, quote, rule, fence or code block either.
std::string escape_markdown(const std::string& text, bool block = false);

}  // namespace report
