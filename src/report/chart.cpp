// The SVG charts: each figure gets its own panel and scale, so that a 34 ms figure is as
// readable as a 6000 ms one; dots show every run, since a bar would hide that there are two.
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "files.h"
#include "number_text.h"
#include "system.h"
#include "table.h"

namespace report {

namespace {

constexpr int width = 760;         // the chart file: one panel under the other
constexpr int page_width = 600;    // a panel on the page, in a grid of two or three a row
constexpr int label_width = 200;  // series names left of the plot
constexpr int plot_left = label_width + 10;
constexpr int title_height = 34, row_height = 28, axis_height = 30;
// Equal runs stack this far to either side of their row, then say how many they are.
constexpr int stack_side = 3, stack_step = 3;
const char* const dot_colour = "#2b6cb0";
const char* const median_colour = "#c53030";

std::string fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

double nice_step(double range) {
  const double raw = range / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * magnitude >= raw) return m * magnitude;
  return 10 * magnitude;
}

// One axis writes all its ticks alike: in millions once its end reaches a million.
std::string tick_text(double v, bool millions) {
  char buf[32];
  if (millions)
    std::snprintf(buf, sizeof buf, "%gM", v / 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.10g", v);
  return grouped(buf);
}

// text cut to about the pixels it may take at font_size (average glyph about 0.6 em), with
// "…"; the whole text goes into a <title> where it was cut.
struct fitted {
  std::string shown;
  bool cut = false;
};
fitted fit_text(const std::string& text, double pixels, double font_size) {
  const size_t room = size_t(std::max(4.0, pixels / (font_size * 0.6)));
  std::vector<size_t> starts;  // byte offset of each character
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= room) return {text, false};
  return {text.substr(0, starts[room - 1]) + "\u2026", true};
}

// A <text> element whose content fits its room; a cut one carries the whole text as <title>.
std::string text_element(const std::string& attributes, const std::string& text, double pixels,
                         double font_size) {
  const fitted f = fit_text(text, pixels, font_size);
  std::string out = "<text " + attributes + ">";
  if (f.cut) out += "<title>" + escape_html(text) + "</title>";
  return out + escape_html(f.shown) + "</text>\n";
}

int panel_height(const chart_panel& p) {
  return title_height + row_height * int(std::max<size_t>(1, p.series.size())) + axis_height;
}

// The panel's content, drawn from y0 down, w wide.
void draw_panel(std::ostringstream& out, const chart_panel& p, int y0, int w) {
  const int plot_right = w - 30;
  const double scale = double(p.scale);
  double lo = INFINITY, hi = -INFINITY;
  for (const chart_series& s : p.series)
    for (int64_t v : s.values) lo = std::min(lo, v / scale), hi = std::max(hi, v / scale);
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  const double pad = std::max((hi - lo) * 0.1, std::max(1.0 / scale, std::fabs(hi) * 0.02));
  lo = std::max(0.0, lo - pad);
  hi += pad;
  const double step = nice_step(hi - lo);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  auto x = [&](double v) { return plot_left + (v - lo) / (hi - lo) * (plot_right - plot_left); };
  // A value as stored, on the axis.
  auto xr = [&](double raw) { return x(raw / scale); };

  out << text_element("x=\"10\" y=\"" + std::to_string(y0 + 16) +
                           "\" font-size=\"13\" font-weight=\"bold\"",
                       p.title, w - 20, 13);
  out << "<text x=\"10\" y=\"" << y0 + 29 << "\" font-size=\"11\" fill=\"#555\">"
      << escape_html(p.unit) << ", " << (p.higher_is_better ? "higher" : "lower")
      << " is better " << (p.higher_is_better ? "&#8594;" : "&#8592;") << "</text>\n";
  const int rows_top = y0 + title_height;
  const int axis_y = rows_top + row_height * int(std::max<size_t>(1, p.series.size()));
  for (double t = lo; t <= hi + step / 2; t += step) {
    out << "<line x1=\"" << fixed(x(t)) << "\" y1=\"" << rows_top << "\" x2=\"" << fixed(x(t))
        << "\" y2=\"" << axis_y << "\" stroke=\"#e2e2e2\"/>\n";
    out << "<text x=\"" << fixed(x(t)) << "\" y=\"" << axis_y + 14
        << "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#444\">" << tick_text(t, hi >= 1e6)
        << "</text>\n";
  }
  out << "<line x1=\"" << plot_left << "\" y1=\"" << axis_y << "\" x2=\"" << plot_right
      << "\" y2=\"" << axis_y << "\" stroke=\"#888\"/>\n";
  for (size_t k = 0; k < p.series.size(); ++k) {
    const chart_series& s = p.series[k];
    const int cy = rows_top + row_height * int(k) + row_height / 2;
    out << text_element("x=\"" + std::to_string(label_width) + "\" y=\"" + std::to_string(cy + 4) +
                             "\" font-size=\"11\" text-anchor=\"end\"",
                         s.name + " (n=" + std::to_string(s.values.size()) + ")", label_width - 10,
                         11);
    // The interval as a band, the median as a bar across it.
    out << "<rect x=\"" << fixed(xr(s.stats.median_low)) << "\" y=\"" << cy - 7 << "\" width=\""
        << fixed(std::max(1.0, xr(s.stats.median_high) - xr(s.stats.median_low)))
        << "\" height=\"14\" fill=\"" << median_colour << "\" fill-opacity=\"0.15\"/>\n";
    out << "<line class=\"median\" x1=\"" << fixed(xr(s.stats.median)) << "\" y1=\"" << cy - 10
        << "\" x2=\"" << fixed(xr(s.stats.median)) << "\" y2=\"" << cy + 10 << "\" stroke=\""
        << median_colour << "\" stroke-width=\"2\"/>\n";
    // Runs of the same value lie side by side in height, so that each stays visible, up to
    // a stack that keeps within its row; beyond it the stack says how many runs it holds.
    const int most = 2 * stack_side + 1;
    for (size_t i = 0; i < s.values.size(); ++i) {
      int same_before = 0, same = 0;
      for (size_t j = 0; j < s.values.size(); ++j) {
        same += s.values[j] == s.values[i];
        same_before += j < i && s.values[j] == s.values[i];
      }
      const std::string value = grouped(value_text(double(s.values[i]), p.scale)) + " " + p.unit;
      if (same_before >= most) continue;
      const int dy = (same_before % 2 ? 1 : -1) * ((same_before + 1) / 2) * stack_step;
      out << "<circle class=\"run\" cx=\"" << fixed(xr(double(s.values[i]))) << "\" cy=\""
          << cy + dy << "\" r=\"3.5\" fill=\"" << dot_colour << "\" fill-opacity=\"0.8\">"
          << "<title>" << escape_html(value) << "</title></circle>\n";
      if (same_before == 0 && same > most)
        out << "<text class=\"stack\" x=\"" << fixed(xr(double(s.values[i])) + 6) << "\" y=\""
            << cy - stack_side * stack_step - 1 << "\" font-size=\"9\" fill=\"#333\"><title>"
            << same << " runs of " << escape_html(value) << "</title>\u00d7" << same
            << "</text>\n";
    }
  }
}

chart_series series_of(const figure_result& f, const std::string& name) {
  return {name, f.values, f.stats};
}

std::string panel_title(const std::string& program, const std::string& label) {
  return program + ": " + label;
}

}  // namespace

std::string result_caption(const result& r) {
  std::string c = r.env.host.empty() ? "unknown host" : r.env.host;
  if (!r.created.empty()) c += ", " + r.created.substr(0, 10);
  const std::string commit = result_commit(r);
  c += ", commit " + (commit.empty() ? std::string("unknown") : commit.substr(0, 12));
  c += ", " + std::to_string(r.runs_per_program) + " run" + (r.runs_per_program == 1 ? "" : "s") +
       " per program";
  if (!r.complete) c += " (incomplete)";
  return c;
}

std::vector<std::string> comparison_captions(const comparison& c) {
  return {"A = " + c.a_name + " (" + result_caption(*c.a) + ")",
          "B = " + c.b_name + " (" + result_caption(*c.b) + ")"};
}

std::vector<std::string> table_captions(const std::vector<result>& results,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (size_t k = 0; k < results.size(); ++k) out.push_back(names[k] + ": " + result_caption(results[k]));
  return out;
}

chart chart_of(const result& r) {
  chart c;
  c.title = r.label.empty() ? "Performance figures" : "Performance figures: " + r.label;
  c.subtitles = {result_caption(r)};
  for (const figure_result& f : r.figures)
    c.panels.push_back({panel_title(f.program, f.label), f.unit, f.higher_is_better,
                        {series_of(f, "runs")}, f.scale});
  return c;
}

chart chart_of(const comparison& cmp) {
  chart c;
  c.title = "B against A";
  c.subtitles = comparison_captions(cmp);
  for (const comparison_row& row : cmp.rows) {
    chart_panel p{panel_title(row.program, row.label) + ": " + verdict_text(row.estimate.result),
                  row.unit, row.higher_is_better, {}};
    p.scale = row.a ? row.a->scale : row.b ? row.b->scale : 1;
    if (row.a) p.series.push_back(series_of(*row.a, "A"));
    if (row.b) p.series.push_back(series_of(*row.b, "B"));
    c.panels.push_back(p);
  }
  return c;
}

chart chart_of(const std::vector<result>& results, const std::vector<std::string>& names) {
  chart c;
  c.title = "Performance figures side by side";
  c.subtitles = table_captions(results, names);
  std::vector<figure_key> order;
  std::set<figure_key> seen;
  std::vector<std::map<figure_key, const figure_result*>> indexes;
  for (const result& r : results) {
    for (const figure_result& f : r.figures)
      if (seen.insert({f.program, f.key}).second) order.push_back({f.program, f.key});
    indexes.push_back(figures_by_key(r));
  }
  for (const figure_key& key : order) {
    chart_panel p;
    for (size_t k = 0; k < results.size(); ++k) {
      const auto it = indexes[k].find(key);
      if (it == indexes[k].end()) continue;
      const figure_result& f = *it->second;
      p.title = panel_title(f.program, f.label);
      p.unit = f.unit;
      p.higher_is_better = f.higher_is_better;
      p.scale = f.scale;
      p.series.push_back(series_of(f, names[k]));
    }
    c.panels.push_back(p);
  }
  return c;
}

std::string render_panel_svg(const chart_panel& p) {
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" << page_width
      << "\" height=\"" << panel_height(p) << "\" viewBox=\"0 0 " << page_width << " "
      << panel_height(p) << "\" font-family=\"sans-serif\">\n";
  draw_panel(out, p, 0, page_width);
  out << "</svg>\n";
  return out.str();
}

std::string render_svg(const chart& c) {
  // Title, subtitles and the legend each on a line of their own.
  const int legend_y = 40 + 16 * int(c.subtitles.size());
  const int head = legend_y + 14;
  int total = head;
  for (const chart_panel& p : c.panels) total += panel_height(p) + 10;
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << total
      << "\" viewBox=\"0 0 " << width << " " << total << "\" font-family=\"sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << text_element("x=\"10\" y=\"22\" font-size=\"16\" font-weight=\"bold\"", c.title,
                      width - 20, 16);
  for (size_t k = 0; k < c.subtitles.size(); ++k)
    out << text_element("x=\"10\" y=\"" + std::to_string(40 + 16 * int(k)) +
                            "\" font-size=\"11\" fill=\"#333\"",
                        c.subtitles[k], width - 20, 11);
  out << "<text x=\"10\" y=\"" << legend_y << "\" font-size=\"10\" fill=\"#555\">"
      << chart_legend << "</text>\n";
  int y = head;
  for (const chart_panel& p : c.panels) {
    draw_panel(out, p, y, width);
    y += panel_height(p) + 10;
  }
  out << "</svg>\n";
  return out.str();
}

chart_type chart_type_of(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return chart_type::unknown;
  std::string ext = path.substr(dot + 1);
  for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "svg") return chart_type::svg;
  if (ext == "png") return chart_type::png;
  return chart_type::unknown;
}

std::string write_chart(const chart& c, const std::string& path) {
  const std::string svg = render_svg(c);
  switch (chart_type_of(path)) {
    case chart_type::svg: return write_file(path, svg);
    case chart_type::png: return system::write_png_from_svg(svg, path);
    case chart_type::unknown: break;
  }
  return path + ": a chart is .svg or .png";
}

}  // namespace report
