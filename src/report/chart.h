// Charts made by the report itself as SVG: one panel per figure, each on its own scale, every
// run a dot, the median a bar with its interval. PNG is the same SVG rasterised.
#pragma once

#include <string>
#include <vector>

#include "results.h"

namespace report {

struct chart_series {
  std::string name;  // "" for a result's own figure; the file's name in comparisons and tables
  std::vector<int64_t> values;
  summary stats;
};

struct chart_panel {
  std::string title;  // program and figure
  std::string unit;
  bool higher_is_better = false;
  std::vector<chart_series> series;
  int64_t scale = 1;  // the values are in 1/scale unit
};

struct chart {
  std::string title;
  std::vector<std::string> subtitles;  // host, date, commit and runs of each result
  std::vector<chart_panel> panels;
};

chart chart_of(const result& r);
chart chart_of(const comparison& c);
chart chart_of(const std::vector<result>& results, const std::vector<std::string>& names);

// What the marks of a panel mean.
inline constexpr char chart_legend[] =
    "dots: runs (\u00d7N: N equal runs); red bar: median; band: its 95 % interval";

// A standalone SVG document with every panel below the titles.
std::string render_svg(const chart& c);
// One panel as an SVG element of its own, for the HTML page.
std::string render_panel_svg(const chart_panel& p);

// "host, date, commit, N runs" of a result, for chart titles.
std::string result_caption(const result& r);
// What each file of a comparison or a table is: "A = name (caption)", "name: caption".
std::vector<std::string> comparison_captions(const comparison& c);
std::vector<std::string> table_captions(const std::vector<result>& results,
                                        const std::vector<std::string>& names);

enum class chart_type { svg, png, unknown };
// From the file name's extension (.svg, .png, any case).
chart_type chart_type_of(const std::string& path);

// Writes the chart to path in the type its extension names. Returns "" or what went wrong.
std::string write_chart(const chart& c, const std::string& path);

}  // namespace report
