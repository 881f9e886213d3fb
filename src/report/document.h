// What the report says about a result, a comparison or several results, as one document of
// sections, rendered as text (the terminal), Markdown and a self-contained HTML page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chart.h"
#include "table.h"

namespace report {

struct screen_text {
  std::string caption;
  std::vector<std::string> lines;
};

struct section {
  std::string heading;
  std::vector<std::string> paragraphs;
  std::vector<std::string> items;  // a list (warnings)
  std::optional<table> rows;
  std::vector<screen_text> screens;
  std::vector<chart_panel> charts;  // drawn on the HTML page only
};

struct document {
  std::string title;
  std::vector<std::string> intro;
  std::vector<section> sections;
  // The table a CSV file holds.
  table main_table;
};

document document_of(const result& r);
document document_of(const comparison& c);
// Ratios are to the result at baseline (the first by default).
document document_of(const std::vector<result>& results, const std::vector<std::string>& names,
                     size_t baseline = 0);

// width: the most characters a line may have on the terminal it is shown on (less than its
// columns, so that no line wraps): tables are fitted to it (see render_text of a table) and
// prose is broken at blanks; 0 for a file or a pipe, which get every line whole.
std::string render_text(const document& d, size_t width = 0);
std::string render_markdown(const document& d);
// One page that needs no network and no script: styles inline, charts as inline SVG.
std::string render_html(const document& d);
std::string render_csv(const document& d);

}  // namespace report
