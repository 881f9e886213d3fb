// The documents: which sections a result, a comparison and a side-by-side table have, and the
// document rendered as text for the terminal, as Markdown, as one HTML page and as CSV.
#include "document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "environment_warnings.h"
#include "number_text.h"
#include "result_tables.h"
#include "text.h"

namespace report {

namespace {

section warnings_section(const std::string& heading, const std::vector<std::string>& warnings) {
  section s;
  s.heading = heading;
  s.items = warnings;
  if (warnings.empty()) s.paragraphs = {"none"};
  return s;
}

// A result's warnings, with those of runs whose screens differ from the programs' layout even
// where the file's list leaves them out.
std::vector<std::string> all_warnings(const result& r) {
  std::vector<std::string> out = r.warnings;
  std::set<std::string> listed(r.warnings.begin(), r.warnings.end());
  for (const std::string& w : screen_warnings(r))
    if (listed.insert(w).second) out.push_back(w);
  return out;
}

section failed_runs_section(const result& r) {
  section s;
  s.heading = "Failed runs";
  for (const run_record& run : r.runs) {
    if (run.ok) continue;
    std::string caption = run.program + " run " + std::to_string(run.run) + ": " + run.error;
    if (!run.figures.empty())
      caption += " (kept the " + std::to_string(run.figures.size()) + " figures it showed)";
    s.screens.push_back({caption, run.screen});
  }
  return s;
}

section differing_screens_section(const result& r) {
  section s;
  s.heading = "Screens that differ from the programs' layout";
  for (const run_record& run : r.runs) {
    if (run.screen_differences.empty()) continue;
    std::string caption = run.program + " run " + std::to_string(run.run) + ":";
    for (const std::string& d : run.screen_differences) caption += " " + d + ";";
    caption.back() = '.';
    s.screens.push_back({caption, run.screen});
  }
  return s;
}

std::string runs_sentence(const result& r) {
  std::string s = r.created + ", " + std::to_string(r.runs_per_program) + " run" +
                  (r.runs_per_program == 1 ? "" : "s") + " per program";
  if (r.warmup_runs > 0) s += " after " + std::to_string(r.warmup_runs) + " warm-up run(s)";
  s += ".";
  if (!r.complete)
    s += " Incomplete: " + (r.stopped.empty() ? std::string("runs were still to come") : r.stopped) + ".";
  return s;
}

// Whether a section has anything besides charts: text and Markdown show no charts, and no
// output shows a heading over nothing.
bool has_text(const section& s) {
  return s.rows || !s.paragraphs.empty() || !s.items.empty() || !s.screens.empty();
}

// The measures of a run the system could not give, with the reason.
std::vector<std::string> absent_usage(const result& r) {
  std::vector<std::string> out;
  for (const run_record& run : r.runs)
    for (const auto& [key, reason] : run.usage_absent) {
      const figure_place* place = find_place(run.program, key);
      out.push_back(run.program + " run " + std::to_string(run.run) + ": no " +
                    (place ? place->label : key) + ": " + reason);
    }
  return out;
}

const char* const usage_note =
    "Peak memory: the program's peak resident memory in MB (10^6 bytes); processor time: the "
    "user and system time of the program, in s. Both are the report's own measures of each "
    "run once the program ended (Linux: wait4; Windows: the program's job and process).";

const char* const statistics_note =
    "Median with its 95 % bootstrap interval (fixed seed); outliers lie outside Tukey's fences "
    "(1.5 IQR beyond the quartiles, plus the screen's one unit); a wide spread is more than 5 % "
    "of the median.";

}  // namespace

document document_of(const result& r) {
  document d;
  d.title = r.label.empty() ? "Performance figures" : "Performance figures: " + r.label;
  d.intro = {runs_sentence(r)};
  d.main_table = figures_table(r);
  d.sections.push_back(warnings_section("Warnings", all_warnings(r)));
  section figures;
  figures.heading = "Figures";
  figures.rows = d.main_table;
  figures.paragraphs = {r.figures.empty() ? "No figures: every run failed." : statistics_note};
  figures.paragraphs.push_back(usage_note);
  for (const std::string& a : absent_usage(r)) figures.paragraphs.push_back(a);
  d.sections.push_back(figures);
  section charts;
  charts.heading = "Charts";
  charts.charts = chart_of(r).panels;
  d.sections.push_back(charts);
  for (const section& runs : {failed_runs_section(r), differing_screens_section(r)})
    if (!runs.screens.empty()) d.sections.push_back(runs);
  section env;
  env.heading = "Environment";
  env.rows = environment_table(r.env);
  d.sections.push_back(env);
  return d;
}

document document_of(const comparison& c) {
  document d;
  d.title = "B against A";
  d.intro = comparison_captions(c);
  d.main_table = comparison_table(c);
  std::vector<std::string> warnings = clock_warnings({&c.a->env, &c.b->env}, {"A", "B"});
  if (c.one_file)
    warnings.insert(warnings.begin(),
                    "A and B are one file: each figure is set against itself, so nothing can "
                    "differ");
  if (!warnings.empty())
    d.sections.push_back(warnings_section("Warnings of the comparison", warnings));
  d.sections.push_back(warnings_section("Warnings of A", all_warnings(*c.a)));
  d.sections.push_back(warnings_section("Warnings of B", all_warnings(*c.b)));
  section rows;
  rows.heading = "Comparison";
  rows.rows = d.main_table;
  char threshold[64];
  std::snprintf(threshold, sizeof threshold, "%g %%", c.noise_threshold * 100);
  rows.paragraphs = {
      "change: B's median against A's, + is better. better or worse: the Mann-Whitney U test "
      "finds the runs differ (p < 0.05) and the change is beyond the noise threshold of " +
      std::string(threshold) +
      " and beyond the screen's one unit (a change of one unit is within noise); too few "
      "runs: no split of these runs could give p < 0.05 (at least " +
      std::to_string(least_runs) +
      " runs of each, more when runs tie). The interval is a 95 % bootstrap interval of the "
      "change."};
  d.sections.push_back(rows);
  section charts;
  charts.heading = "Charts";
  charts.charts = chart_of(c).panels;
  d.sections.push_back(charts);
  section diff;
  diff.heading = "What differs between the environments";
  if (c.environment_differences.empty())
    diff.paragraphs = {"nothing recorded differs"};
  else
    diff.rows = environment_differences_table(c);
  d.sections.push_back(diff);
  return d;
}

document document_of(const std::vector<result>& results, const std::vector<std::string>& names,
                     size_t baseline) {
  document d;
  d.title = "Performance figures side by side";
  d.intro = table_captions(results, names);
  d.main_table = side_by_side_table(results, names);
  std::vector<const environment*> envs;
  for (const result& r : results) envs.push_back(&r.env);
  if (const auto clocks = clock_warnings(envs, names); !clocks.empty())
    d.sections.push_back(warnings_section("Warnings of the table", clocks));
  for (size_t k = 0; k < results.size(); ++k)
    if (const auto warnings = all_warnings(results[k]); !warnings.empty())
      d.sections.push_back(warnings_section("Warnings of " + names[k], warnings));
  section rows;
  rows.heading = "Figures";
  rows.rows = side_by_side_display_table(results, names, baseline);
  rows.paragraphs = {"Each cell: the median, in brackets how it compares with the baseline (" +
                     names[std::min(baseline, names.size() - 1)] +
                     "), beneath it the 95 % interval of the median and the number of runs. "
                     "The last row: what each column ran on."};
  d.sections.push_back(rows);
  section charts;
  charts.heading = "Charts";
  charts.charts = chart_of(results, names).panels;
  d.sections.push_back(charts);
  return d;
}

namespace {

// Prose broken at blanks into lines of at most width characters (a word longer than that
// keeps its own line), the lines after the first indented as given; whole with no width.
std::string wrapped(const std::string& text, size_t width, const std::string& indent) {
  if (width == 0) return text + "\n";
  const auto characters = [](const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  std::string out, line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && characters(line) + 1 + characters(word) > width) {
      out += line + "\n";
      line = indent;
    }
    line += (line.empty() || line == indent ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

std::string render_text(const document& d, size_t width) {
  std::string out;
  for (const std::string& p : d.intro) out += wrapped(p, width, "  ");
  for (const section& s : d.sections) {
    if (!has_text(s)) continue;
    out += "\n" + s.heading + ":\n";
    if (s.rows) out += render_text(*s.rows, width);
    for (const std::string& p : s.paragraphs) out += wrapped(p, width, "");
    for (const std::string& i : s.items) out += wrapped("  ! " + i, width, "    ");
    for (const screen_text& sc : s.screens) {
      out += sc.caption + "\nthe screen was:\n";
      for (const std::string& line : sc.lines) out += "  |" + line + "\n";
    }
  }
  return printable(out);
}

std::string render_markdown(const document& d) {
  std::string out = "# " + escape_markdown(d.title, true) + "\n\n";
  for (const std::string& p : d.intro) out += escape_markdown(p, true) + "\n\n";
  for (const section& s : d.sections) {
    if (!has_text(s)) continue;
    out += "## " + escape_markdown(s.heading, true) + "\n\n";
    if (s.rows) out += render_markdown(*s.rows) + "\n";
    for (const std::string& p : s.paragraphs) out += escape_markdown(p, true) + "\n\n";
    for (const std::string& i : s.items) out += "- " + escape_markdown(i, true) + "\n";
    if (!s.items.empty()) out += "\n";
    for (const screen_text& sc : s.screens) {
      // The fence is longer than any run of backticks on the screen, which cannot end it.
      size_t longest = 0;
      for (const std::string& line : sc.lines)
        for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at)) {
          const size_t end = std::min(line.find_first_not_of('`', at), line.size());
          longest = std::max(longest, end - at);
          at = end;
        }
      const std::string fence(std::max<size_t>(3, longest + 1), '`');
      out += escape_markdown(sc.caption, true) + "\n\n" + fence + "\n";
      // A row is one line inside the fence, without control characters.
      for (std::string line : sc.lines) {
        for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
          line.replace(at, 1, "\r");
        out += printable(line) + "\n";
      }
      out += fence + "\n\n";
    }
  }
  while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

std::string render_html(const document& d) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      escape_html(d.title) +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1.5em auto;padding:0 1.5em;max-width:96em;color:#222}\n"
      "table{border-collapse:collapse;margin:0.5em 0 1em;display:block;overflow-x:auto;"
      "font-size:0.92em}\n"
      "th,td{border:1px solid #ccc;padding:0.2em 0.5em;text-align:left;vertical-align:top;"
      "white-space:nowrap}\n"
      "th{background:#f0f0f0}\n.num{text-align:right;font-variant-numeric:tabular-nums}\n"
      "td small{color:#555;white-space:normal}\nth{white-space:normal}\n"
      "td:last-child{white-space:normal;min-width:7em}\n"
      "td:first-child,th:first-child{position:sticky;left:0;background:#fff}\n"
      "th:first-child{background:#f0f0f0}\n"
      "pre{background:#f7f7f7;border:1px solid #ddd;padding:0.5em;overflow:auto}\n"
      "li.warning{color:#8a4b00}\nsvg.chart{display:block;margin:0.3em 0}\n"
      "section.warnings{background:#fff8e1;border-left:4px solid #e0a800;padding:0.1em 1em;"
      "margin:1em 0}\nsection.warnings h2{margin:0.4em 0}\n"
      ".charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,34em),1fr));"
      "gap:0.5em 1.5em}\n.charts svg.chart{width:100%;height:auto}\n"
      ".legend{font-size:0.9em;color:#444}\n"
      ".legend span{display:inline-block;vertical-align:middle;margin:0 0.3em 0 0.8em}\n"
      ".legend .dot{width:0.6em;height:0.6em;border-radius:50%;background:#2b6cb0}\n"
      ".legend .bar{width:2px;height:1.1em;background:#c53030}\n"
      ".legend .band{width:1.6em;height:0.8em;background:rgba(197,48,48,0.15)}\n"
      "td.better{background:#e3f4e1;color:#1d5c1a}\ntd.worse{background:#fbe3e1;color:#8b1a12}\n"
      "td.within-noise{color:#555}\ntd.too-few-runs{color:#8a4b00}\n"
      "@media print{body{max-width:none;margin:0;padding:0;font-size:10pt}"
      "table{display:table;overflow:visible}th,td{white-space:normal}"
      "section.warnings,th,td.better,td.worse{-webkit-print-color-adjust:exact;"
      "print-color-adjust:exact}.charts{grid-template-columns:1fr 1fr}"
      "svg.chart,tr,pre{break-inside:avoid}h2{break-after:avoid}}\n"
      "</style>\n</head>\n<body>\n<h1>" +
      escape_html(d.title) + "</h1>\n";
  for (const std::string& p : d.intro) out += "<p>" + escape_html(p) + "</p>\n";
  for (const section& s : d.sections) {
    if (!has_text(s) && s.charts.empty()) continue;
    out += std::string(s.items.empty() ? "<section>" : "<section class=\"warnings\">") +
           "\n<h2>" + escape_html(s.heading) + "</h2>\n";
    if (s.rows) out += render_html(*s.rows);
    for (const std::string& p : s.paragraphs) out += "<p>" + escape_html(p) + "</p>\n";
    if (!s.items.empty()) {
      out += "<ul>\n";
      for (const std::string& i : s.items) out += "<li class=\"warning\">" + escape_html(i) + "</li>\n";
      out += "</ul>\n";
    }
    for (const screen_text& sc : s.screens) {
      out += "<p>" + escape_html(sc.caption) + "</p>\n<pre>";
      for (const std::string& line : sc.lines) out += escape_html(line) + "\n";
      out += "</pre>\n";
    }
    if (!s.charts.empty()) {
      out += "<p class=\"legend\"><span class=\"dot\"></span>a run<span class=\"bar\"></span>"
             "the median<span class=\"band\"></span>its 95 % interval; \u00d7N beside a stack: N "
             "equal runs. Each chart has its own scale; hold the pointer on a dot for its "
             "value.</p>\n<div class=\"charts\">\n";
      for (const chart_panel& p : s.charts) out += render_panel_svg(p);
      out += "</div>\n";
    }
    out += "</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string render_csv(const document& d) { return render_csv(d.main_table); }

}  // namespace report
