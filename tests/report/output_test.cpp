// The report's outputs from the shared figure fixture: each rendering of the table model byte
// for byte, the HTML page and the charts as a reader gets them, the result file written and
// read back with everything a reader checks, and the files written whole.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "chart.h"
#include "document.h"
#include "environment_warnings.h"
#include "figure_fixture.h"
#include "files.h"
#include "result_json.h"
#include "result_tables.h"
#include "table.h"
#include "temp_files.h"
#include "text.h"

using nlohmann::json;

namespace {

// Builds the table from the fixture once and compares all four renderers with literal text, so any
// change to column order, padding, number grouping or notes fails on the exact bytes. Text pads
// each column to its widest cell. Markdown right-aligns the numeric columns with "---:". HTML
// gives numeric cells class="num".
TEST(report_table, every_format_renders_the_fixture_byte_for_byte) {
  const report::table t = report::figures_table(fixture_result());
  EXPECT_EQ(report::render_text(t),
            "program            figure            unit      better  runs       median  95 % low  95 % high      min        max  spread  notes\n"
            "-----------------  ----------------  --------  ------  ----  -----------  --------  ---------  -------  ---------  ------  ----------------------------\n"
            "drawing_benchmark  test_1            ms        lower      3         2230      2211       2250     2211       2250   1.7 %\n"
            "drawing_benchmark  drawing_2_values  values/s  higher     4  2,123,368.5   900,000  2,150,010  900,000  2,150,010  58.9 %  wide spread; outlier 900,000\n");
  EXPECT_EQ(report::render_markdown(t),
            "| program | figure | unit | better | runs | median | 95 % low | 95 % high | min | max | spread | notes |\n"
            "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n"
            "| drawing_benchmark | test_1 | ms | lower | 3 | 2230 | 2211 | 2250 | 2211 | 2250 | 1.7 % |  |\n"
            "| drawing_benchmark | drawing_2_values | values/s | higher | 4 | 2,123,368.5 | 900,000 | 2,150,010 | 900,000 | 2,150,010 | 58.9 % | wide spread; outlier 900,000 |\n");
  EXPECT_EQ(report::render_html(t),
            "<table>\n"
            "<thead><tr><th>program</th><th>figure</th><th>unit</th><th>better</th><th class=\"num\">runs</th><th class=\"num\">median</th><th class=\"num\">95 % low</th><th class=\"num\">95 % high</th><th class=\"num\">min</th><th class=\"num\">max</th><th class=\"num\">spread</th><th>notes</th></tr></thead>\n"
            "<tbody>\n"
            "<tr><td>drawing_benchmark</td><td>test_1</td><td>ms</td><td>lower</td><td class=\"num\">3</td><td class=\"num\">2230</td><td class=\"num\">2211</td><td class=\"num\">2250</td><td class=\"num\">2211</td><td class=\"num\">2250</td><td class=\"num\">1.7 %</td><td></td></tr>\n"
            "<tr><td>drawing_benchmark</td><td>drawing_2_values</td><td>values/s</td><td>higher</td><td class=\"num\">4</td><td class=\"num\">2,123,368.5</td><td class=\"num\">900,000</td><td class=\"num\">2,150,010</td><td class=\"num\">900,000</td><td class=\"num\">2,150,010</td><td class=\"num\">58.9 %</td><td>wide spread; outlier 900,000</td></tr>\n"
            "</tbody>\n"
            "</table>\n");
  // Unlike the other three renderers, CSV writes numbers without grouping commas, e.g. 2,123,368.5
  // becomes 2123368.5, even inside the note text. So no number cell needs quoting.
  EXPECT_EQ(report::render_csv(t),
            "program,figure,unit,better,runs,median,95 % low,95 % high,min,max,spread,notes\n"
            "drawing_benchmark,test_1,ms,lower,3,2230,2211,2250,2211,2250,1.7 %,\n"
            "drawing_benchmark,drawing_2_values,values/s,higher,4,2123368.5,900000,2150010,900000,2150010,58.9 %,wide spread; outlier 900000\n");
}

// Builds a table by hand whose cells hold a pipe, a comma, HTML specials, double quotes and a
// newline, each meaningful to at least one format. The text renderer passes every one through
// unchanged, the newline included.
TEST(report_table, cells_that_mean_something_to_a_format_are_escaped) {
  report::table t;
  t.columns = {{"name"}, {"value", report::align::right}};
  // In UTF-8 "ü" is two bytes, so "Grün|a" is 7 bytes but 6 characters. The text renderer pads to
  // 9 characters for the 9-character header cell width of the widest name.
  t.rows = {{"Grün|a", "1,5"}, {"<b> & \"q\"", "x\ny"}};
  // Padding counts characters, not bytes: "Grün" is as wide as "Grun".
  EXPECT_EQ(report::render_text(t),
            "name       value\n"
            "---------  -----\n"
            "Grün|a       1,5\n"
            "<b> & \"q\"    x\ny\n");
  // Markdown escapes the pipe as "\|" and escapes <, > and & but not the double quote. It replaces
  // the newline with a space so the row stays on one line.
  EXPECT_EQ(report::render_markdown(t),
            "| name | value |\n|---|---:|\n| Grün\\|a | 1,5 |\n| &lt;b&gt; &amp; \"q\" | x y |\n");
  // CSV quotes only cells holding a comma, a quote or a newline, and doubles inner quotes.
  // "Grün|a" stays bare, "1,5" is quoted, and "q" inside quotes becomes ""q"".
  EXPECT_EQ(report::render_csv(t), "name,value\nGrün|a,\"1,5\"\n\"<b> & \"\"q\"\"\",\"x\ny\"\n");
  const std::string html = report::render_html(t);
  // Only a find is used, so the surrounding markup is not pinned here. Unlike Markdown, HTML also
  // turns the quote into &quot;.
  EXPECT_NE(html.find("<td>&lt;b&gt; &amp; &quot;q&quot;</td>"), std::string::npos) << html;
}

// The numbers of every cx="..." in an SVG text.
std::vector<double> dot_positions(const std::string& svg) {
  std::vector<double> xs;
  // Matches only cx attributes directly after class="run", so axis marks or other circles are not
  // counted. The number class has no minus sign or exponent, and matches come back in document
  // order.
  const std::regex cx("class=\"run\" cx=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cx); it != std::sregex_iterator(); ++it)
    xs.push_back(std::stod((*it)[1]));
  return xs;
}

TEST(report_chart, each_figure_has_its_own_scale_title_direction_and_dots) {
  // Keeps the fixture's environment for the subtitle and replaces its figures with two of very
  // different size.
  report::result r = fixture_result();
  // 34 ms beside 6000 ms: on one axis the small one would be a line of pixels.
  r.figures = {figure("test_1", "ms", false, {6000, 6100, 5900}),
               figure("test_3", "ms", false, {33, 34, 35})};
  // chart_of turns the result into a chart model and render_svg draws it. The rfind at position 0
  // is a starts-with test for the XML declaration.
  const std::string svg = report::render_svg(report::chart_of(r));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  // The subtitle joins host, date, commit and runs per program from the fixture's environment.
  EXPECT_NE(svg.find("bench-host, 2026-12-13, commit 0123456789ab, 4 runs per program"),
            std::string::npos) << svg;
  EXPECT_NE(svg.find("drawing_benchmark: test_3"), std::string::npos);
  EXPECT_NE(svg.find("ms, lower is better"), std::string::npos);
  // The indices rely on dots appearing panel by panel in run order: xs[0..2] are test_1's 6000,
  // 6100 and 5900, and xs[3..5] are test_3's 33, 34 and 35.
  const std::vector<double> xs = dot_positions(svg);
  ASSERT_EQ(xs.size(), 6u);  // every run a dot
  // Both figures spread their runs over a readable part of the panel's width.
  EXPECT_GT(xs[1] - xs[2], 100);
  EXPECT_GT(xs[5] - xs[3], 100);

  // A comparison draws A and B in each panel and says the verdict.
  report::result a = fixture_result(), b = fixture_result();
  // b's runs sit near 1800 ms and a's near 2230, about 19 % lower, well past the 0.02 passed to
  // compare. With lower better, the panel's verdict reads "better".
  b.figures = {figure("test_1", "ms", false, {1800, 1810, 1790, 1805, 1795})};
  a.figures = {figure("test_1", "ms", false, {2211, 2250, 2230, 2240, 2220})};
  const std::string both = report::render_svg(report::chart_of(report::compare(a, b, "a", "b", 0.02)));
  // Five runs from each side share the one panel, giving ten dots.
  EXPECT_EQ(dot_positions(both).size(), 10u);
  EXPECT_NE(both.find("test_1: better"), std::string::npos) << both;
  EXPECT_NE(both.find("A (n=5)"), std::string::npos);
  EXPECT_NE(both.find("ms, lower is better"), std::string::npos);
}

TEST(report_chart, equal_runs_long_names_and_titles_stay_in_their_place) {
  report::result r = fixture_result();
  const std::string long_name(60, 'n');
  r.figures = {figure("test_1", "ms", false, std::vector<int64_t>(30, 2230))};
  r.figures[0].label = "a title far longer than any panel has room for: " + std::string(80, 't');
  // The model is edited between chart_of and render_svg, so the series can be given a name longer
  // than chart_of itself would produce. The label is set before chart_of so it becomes the panel
  // title.
  report::chart c = report::chart_of(r);
  c.panels[0].series[0].name = long_name;
  const std::string svg = report::render_svg(c);
  // Thirty equal runs: a bounded stack of dots, all within their row, and their count.
  std::vector<int> ys;
  // The pattern allows a minus sign so that a stack rising above the panel still matches and is
  // caught by the spread check below.
  const std::regex cy("class=\"run\" cx=\"[0-9.]+\" cy=\"([0-9-]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cy); it != std::sregex_iterator(); ++it)
    ys.push_back(std::stoi((*it)[1]));
  ASSERT_FALSE(ys.empty());
  // Thirty equal values draw at most 7 dots, at most 24 units apart vertically, so the stack stays
  // in its row. The full count appears as a "×30" label instead.
  EXPECT_LE(ys.size(), 7u);
  EXPECT_LE(*std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end()), 24);
  EXPECT_NE(svg.find("\u00d730</text>"), std::string::npos) << svg;
  // The hover title still states all thirty runs and their shared value with its unit.
  EXPECT_NE(svg.find("<title>30 runs of 2230 ms</title>"), std::string::npos);
  // A long name and a long title are shortened, whole in their <title>.
  EXPECT_NE(svg.find("<title>" + long_name + " (n=30)</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("</title>" + long_name.substr(0, 25)), std::string::npos);
  EXPECT_EQ(svg.find("</title>" + long_name), std::string::npos);
  EXPECT_NE(svg.find("<title>drawing_benchmark: " + r.figures[0].label + "</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("\u2026</text>"), std::string::npos);
}

// ratio_text always divides the larger value by the smaller, shows two decimals, and picks the
// word from the figure's direction. For example, 80 against 100 graphs/s, where higher is better,
// gives 100 / 80 = 1.25× slower.
TEST(report_table, a_ratio_reads_as_people_say_it) {
  struct row {
    double value, baseline;
    const char* unit;
    bool higher;
    const char* says;
  };
  const row rows[] = {
      {1350, 1000, "ms", false, "1.35\u00d7 slower"}, {500, 1000, "ms", false, "2.00\u00d7 faster"},
      {80, 100, "graphs/s", true, "1.25\u00d7 slower"}, {300, 100, "values/s", true, "3.00\u00d7 faster"},
      {2000, 1000, "MB", false, "2.00\u00d7 more"},    {900, 1000, "s", false, "1.11\u00d7 less"},
      {1001, 1000, "ms", false, "1.00\u00d7"},         {5, 0, "ms", false, ""},
  };
  for (const row& r : rows)
    EXPECT_EQ(report::ratio_text(r.value, r.baseline, r.unit, r.higher), r.says) << r.value;
}

TEST(report_chart, the_extension_names_the_file_type) {
  // The extension is matched without regard to case and only on the last path component. So a dot
  // in a folder name neither supplies an extension, as in "dir.v1", nor fakes one, as in
  // "dir.svg/chart".
  EXPECT_EQ(report::chart_type_of("x.svg"), report::chart_type::svg);
  EXPECT_EQ(report::chart_type_of("dir.v1/X.PNG"), report::chart_type::png);
  EXPECT_EQ(report::chart_type_of("chart.pdf"), report::chart_type::unknown);
  EXPECT_EQ(report::chart_type_of("dir.svg/chart"), report::chart_type::unknown);
}

TEST(report_html, the_page_has_tables_charts_warnings_and_screens_and_needs_nothing_else) {
  // document_of gathers tables, charts, warnings, screens and environment facts into one document,
  // and render_html has an overload for it besides the one for a table.
  const std::string page = report::render_html(report::document_of(fixture_result()));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  // Self-contained: no script, no style sheet or picture fetched from anywhere.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // With no src= anywhere, the charts must be inline SVG rather than images loaded from files.
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"num\">2,123,368.5</td>"), std::string::npos);
  size_t charts = 0;
  // Searching again from at + 1 steps past the "<svg" just counted, so each chart is counted once.
  for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 2u);  // one per figure
  // Seven dots: the fixture's three runs of test_1 plus four of drawing_2_values.
  EXPECT_EQ(dot_positions(page).size(), 7u);
  // The fixture's warning and screen texts hold <, > and &, which must reach the page escaped.
  EXPECT_NE(page.find("<li class=\"warning\">a &lt;virtual&gt; X server &amp; more</li>"),
            std::string::npos);
  EXPECT_NE(page.find("drawing_benchmark run 4: ended with status 1 before its closing line"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;kein Fenster&gt; &amp; Ende"), std::string::npos);
  // The environment facts table names each program's fact as program.key.
  EXPECT_NE(page.find("<td>drawing_benchmark.git_commit</td><td>0123456789abcdef"),
            std::string::npos);
}

TEST(report_json, a_result_reads_back_as_written) {
  // Every optional part of a result is filled so that the write and read back cover it. Run index
  // 3 is the one shown to readers as "run 4".
  report::result r = fixture_result();
  r.label = "laptop, gcc";
  r.complete = false;
  r.stopped = "stopped by signal 2";
  // Adds invalid bytes as the fourth screen line of that run.
  r.runs[3].screen.push_back("x\xF8\x88\x80\x80\x80y");  // not UTF-8: the file still is
  // The report's own measures: in the runs, and as a figure of their values.
  r.runs[2].usage = {{"peak_memory", 4321}};
  r.runs[3].usage = {{"peak_memory", 4400}};
  r.runs[3].usage_absent = {{"processor_time", "Wine keeps none"}};
  r.runs[3].language = "Vantor";
  r.runs[3].screen_differences = {"row 1, column 0: expected \"-\", shown \" \""};
  r.figures.push_back(figure("peak_memory", "MB", false, {4321, 4400}));
  r.figures.back().scale = 1000;
  const std::string text = report::result_file_text(r);
  const json j = json::parse(text);
  // The file stores the line already repaired by valid_utf8, which is why json::parse accepts the
  // whole text.
  EXPECT_EQ(j.at("runs")[3].at("screen")[3].get<std::string>(), report::valid_utf8("x\xF8\x88\x80\x80\x80y"));
  EXPECT_EQ(j.at("complete"), false);
  const report::result back = report::from_json(j);
  EXPECT_EQ(back.label, "laptop, gcc");
  EXPECT_EQ(back.stopped, "stopped by signal 2");
  EXPECT_FALSE(back.complete);
  // The fixture's two figures plus peak_memory.
  ASSERT_EQ(back.figures.size(), 3u);
  EXPECT_EQ(back.figures[1].values, r.figures[1].values);
  EXPECT_EQ(back.figures[2].scale, 1000);
  // The fixture's own figures set no scale and read back as 1.
  EXPECT_EQ(back.figures[1].scale, 1);
  EXPECT_EQ(back.runs[3].usage, r.runs[3].usage);
  EXPECT_EQ(back.runs[3].usage_absent, r.runs[3].usage_absent);
  EXPECT_EQ(back.runs[3].language, "Vantor");
  EXPECT_EQ(back.runs[3].screen_differences, r.runs[3].screen_differences);
  // What people read: the value in its unit, and why a measure is absent.
  const std::string shown = report::render_text(report::document_of(back));
  // The reason from usage_absent is printed beside the measure's display name rather than its key.
  EXPECT_NE(shown.find("drawing_benchmark run 4: no Processor time (user + system): Wine keeps none"),
            std::string::npos) << shown;
  EXPECT_NE(shown.find("4.36"), std::string::npos) << shown;  // median of 4.321 and 4.400 MB
  // A run marked in the file is warned about even where the file's warnings leave it out.
  EXPECT_NE(shown.find("drawing_benchmark run 4: its screen is not the layout of the programs "
                       "(row 1, column 0: expected \"-\", shown \" \"); its figures may not "
                       "measure the same work"),
            std::string::npos) << shown;
  const std::string compared =
      report::render_text(report::document_of(report::compare(back, r, "a", "b", 0.02)));
  // A comparison of the read-back result with the original carries the same warning.
  EXPECT_NE(compared.find("its figures may not measure the same work"), std::string::npos);
  EXPECT_EQ(back.figures[1].stats.median_low, r.figures[1].stats.median_low);
  // Run index 3 failed in the fixture (status 1, per the page check above), yet its figures are
  // written and read back.
  EXPECT_EQ(back.runs[3].figures, r.runs[3].figures);  // a failed run keeps what it showed
  EXPECT_EQ(report::environment_facts(back.env), report::environment_facts(r.env));
  EXPECT_EQ(back.warnings, r.warnings);
}

// Each program's clock travels with its figures; a file of an earlier report, without the
// field, still reads, with the clock unknown.
TEST(report_json, the_clock_of_each_program_reads_back_and_old_files_have_none) {
  report::result r = fixture_result();
  // The clock is held as readable text from the report's constants and the step in milliseconds.
  // Both are optional.
  r.env.programs[0].clock = report::clock_since_system_start;
  r.env.programs[0].clock_step_ms = 15.625;
  const json j = json::parse(report::result_file_text(r));
  const json& program = j.at("environment").at("programs")[0];
  EXPECT_EQ(program.at("clock"), "time since the system started");
  EXPECT_EQ(program.at("clock_step_ms"), 15.625);
  const report::result back = report::from_json(j);
  EXPECT_EQ(back.env.programs[0].clock,
            std::optional<std::string>(report::clock_since_system_start));
  EXPECT_EQ(back.env.programs[0].clock_step_ms, std::optional<double>(15.625));
  const auto facts = report::environment_facts(back.env);
  EXPECT_NE(std::find(facts.begin(), facts.end(),
                      std::pair<std::string, std::string>(
                          "drawing_benchmark.clock",
                          "time since the system started, in steps of 15.625 ms")),
            facts.end());

  json old = j;
  // Erasing both keys gives the shape of an earlier file. Reading must still succeed, with both
  // optionals empty and the figures untouched.
  old.at("environment").at("programs")[0].erase("clock");
  old.at("environment").at("programs")[0].erase("clock_step_ms");
  const report::result old_back = report::from_json(old);
  EXPECT_FALSE(old_back.env.programs[0].clock);
  EXPECT_FALSE(old_back.env.programs[0].clock_step_ms);
  EXPECT_EQ(old_back.figures.size(), 2u);
}

// Figures of different clocks side by side are warned of, once per program, naming each
// result; one clock, steps a millisecond figure cannot tell apart, or a clock unknown are not.
TEST(report_environment, results_timed_with_different_clocks_are_warned_of) {
  using report::program_file;
  // A null clock leaves the optional empty, and a nullopt step likewise, as an earlier file would.
  auto program = [](const char* name, const char* clock, std::optional<double> step) {
    program_file p;
    p.program = name;
    if (clock) p.clock = clock;
    p.clock_step_ms = step;
    return p;
  };
  const program_file linux_console =
      program("console_benchmark", report::clock_processor_time, 1e-6);
  const program_file windows_console =
      program("console_benchmark", report::clock_since_process_start, 1);
  const program_file linux_drawing =
      program("drawing_benchmark", report::clock_since_system_start, 4);
  const program_file windows_drawing =
      program("drawing_benchmark", report::clock_since_system_start, 15.625);
  const program_file wine_drawing =
      program("drawing_benchmark", report::clock_since_system_start, 1);
  const program_file old_console = program("console_benchmark", nullptr, std::nullopt);
  struct case_ {
    const char* name;
    std::vector<std::vector<program_file>> programs;
    std::vector<std::string> says;  // one per warning, in order
  };
  // "Linux beside Windows" warns twice: the console program differs in kind of clock, and the
  // drawing program has the same clock with steps of 4 and 15.625 ms. Equal steps of 1 ms, or a
  // clock unknown on one side, give no warning. Three results name all three results even though
  // only C differs.
  const case_ cases[] = {
      {"one clock", {{linux_console, linux_drawing}, {linux_console, linux_drawing}}, {}},
      {"Linux beside Windows",
       {{linux_console, linux_drawing}, {windows_console, windows_drawing}},
       {"console_benchmark times with different clocks (processor time, in steps of 1e-06 ms "
        "in A; time since the process started, in steps of 1 ms in B): processor time leaves "
        "out",
        "drawing_benchmark times with clocks of different steps (time since the system started, "
        "in steps of 4 ms in A; time since the system started, in steps of 15.625 ms in B)"}},
      {"steps a millisecond cannot tell apart",
       {{program("drawing_benchmark", report::clock_since_system_start, 1)}, {wine_drawing}},
       {}},
      {"a file without clocks", {{old_console}, {windows_console}}, {}},
      {"three results, the third differs",
       {{windows_console}, {windows_console}, {linux_console}},
       {"(time since the process started, in steps of 1 ms in A; time since the process "
        "started, in steps of 1 ms in B; processor time, in steps of 1e-06 ms in C)"}},
  };
  const std::vector<std::string> names = {"A", "B", "C"};
  for (const case_& c : cases) {
    // Each case's program lists go into their own environment. The pointers are taken only after
    // envs is fully sized, so they stay valid.
    std::vector<report::environment> envs(c.programs.size());
    std::vector<const report::environment*> pointers;
    for (size_t k = 0; k < envs.size(); ++k) {
      envs[k].programs = c.programs[k];
      pointers.push_back(&envs[k]);
    }
    const auto w = report::clock_warnings(
        pointers, std::vector<std::string>(names.begin(), names.begin() + long(envs.size())));
    // The count is asserted first so the indexed loop below stays in range. Each expected text
    // need only be part of its warning.
    ASSERT_EQ(w.size(), c.says.size()) << c.name << ": " << ::testing::PrintToString(w);
    for (size_t k = 0; k < w.size(); ++k)
      EXPECT_NE(w[k].find(c.says[k]), std::string::npos) << c.name << ": " << w[k];
  }
}

TEST(report_json, a_reader_refuses_what_the_screens_cannot_have_shown) {
  // Starts from a valid JSON of the fixture. Each row changes one thing, and from_json must throw
  // invalid_result with a message containing the row's text. Messages name a figure as program.key
  // and runs from 1.
  const json good = report::to_json(fixture_result());
  struct row {
    const char* what;
    std::function<void(json&)> change;
    const char* says;
  };
  const row rows[] = {
      {"other format", [](json& j) { j["format"] = "hyperfine"; }, "its \"format\" is not"},
      {"no format", [](json& j) { j.erase("format"); }, "its \"format\" is not"},
      {"other version", [](json& j) { j["version"] = 3; }, "version 3"},
      {"misspelt direction", [](json& j) { j["figures"][0]["better"] = "hgher"; },
       "figure drawing_benchmark.test_1: field \"better\" is \"hgher\""},
      {"wrong direction", [](json& j) { j["figures"][0]["better"] = "higher"; },
       "figure drawing_benchmark.test_1: field \"better\" is \"higher\"; this figure is better lower"},
      {"negative value", [](json& j) { j["figures"][1]["values"][0] = -5; },
       "figure drawing_benchmark.drawing_2_values: field \"values\" holds -5"},
      {"fraction", [](json& j) { j["figures"][0]["values"][2] = 2230.5; },
       "figure drawing_benchmark.test_1: field \"values\" holds 2230.5"},
      {"text value", [](json& j) { j["figures"][0]["values"][0] = "2211"; },
       "field \"values\" holds \"2211\""},
      {"same figure twice", [](json& j) { j["figures"].push_back(j["figures"][0]); },
       "figure drawing_benchmark.test_1 appears twice"},
      {"no values", [](json& j) { j["figures"][0].erase("values"); },
       "figure drawing_benchmark.test_1 has no field \"values\""},
      {"run figure negative", [](json& j) { j["runs"][3]["figures"]["drawing_2_values"] = -1; },
       "run 4 of drawing_benchmark: field \"figures.drawing_2_values\" holds -1"},
      {"run usage negative", [](json& j) { j["runs"][3]["usage"]["peak_memory"] = -1; },
       "run 4 of drawing_benchmark: field \"usage.peak_memory\" holds -1"},
      // The report's own measure of a run is a figure like any shown on the screen.
      {"run usage without its figure", [](json& j) { j["runs"][0]["usage"]["peak_memory"] = 4321; },
       "run 1 of drawing_benchmark: field \"usage.peak_memory\" holds 4321, but field "
       "\"figures\" has no drawing_benchmark.peak_memory"},
      // Processor time in whole seconds would be read as thousandths.
      {"other scale", [](json& j) {
         // A processor_time figure in seconds given without a scale reads as scale 1, but the
         // reader insists on 1000 for this figure.
         j["figures"].push_back({{"program", "console_benchmark"}, {"key", "processor_time"},
                                 {"unit", "s"}, {"better", "lower"}, {"values", {6}}});
       },
       "figure console_benchmark.processor_time: field \"scale\" is 1; this figure's is 1000"},
  };
  EXPECT_NO_THROW(report::from_json(good));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    json j = good;
    r.change(j);
    // Another exception type would escape and fail the test, while an accepted file fails through
    // ADD_FAILURE.
    try {
      report::from_json(j);
      ADD_FAILURE() << "accepted";
    } catch (const report::invalid_result& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
  }
}

TEST(report_environment, windows_facts_give_their_warnings_and_read_back_from_the_file) {
  // A Windows host with a high-performance plan, no virtual machine, not under Wine and little
  // other work gives no warnings. Leaving the busy figures unknown gives none either.
  report::environment quiet;
  quiet.host = "win-box";
  quiet.windows = "Windows 11 Pro 23H2";
  quiet.windows_version = "10.0.22631";
  quiet.windows_build = 22631;
  quiet.power_plan = "Höchstleistung";
  quiet.power_plan_high_performance = true;
  quiet.under_wine = false;
  quiet.display = report::display_facts{2560, 1440, 144, 1.5};
  quiet.busy_cores_start = 0.1;
  quiet.other_work_cores = 0.2;
  EXPECT_TRUE(report::environment_warnings(quiet).empty());
  report::environment unknown = quiet;
  unknown.busy_cores_start.reset();
  unknown.other_work_cores.reset();
  EXPECT_TRUE(report::environment_warnings(unknown).empty());

  struct case_ {
    const char* name;
    std::function<void(report::environment&)> change;
    const char* says;
  };
  // Each case changes one thing from the quiet environment and must give exactly one warning.
  const case_ cases[] = {
      {"balanced plan",
       [](report::environment& e) {
         e.power_plan = "Balanced";
         e.power_plan_high_performance = false;
       },
       "the power plan is Balanced, not high performance"},
      {"busy at start", [](report::environment& e) { e.busy_cores_start = 0.5; },
       "busy (other work of 0.5 processors at the start, 0.2 during the runs)"},
      {"busy during runs",
       [](report::environment& e) {
         e.busy_cores_start.reset();
         // With the start value unknown, the warning shows "-" in its place.
         e.other_work_cores = 0.75;
       },
       "- processors at the start, 0.75 during the runs"},
      {"virtual machine", [](report::environment& e) { e.vm = "KVMKVMKVM"; },
       "a virtual machine (KVMKVMKVM)"},
      {"wine",
       [](report::environment& e) {
         e.under_wine = true;
         e.wine_version = "8.0";
       },
       "under Wine 8.0"},
  };
  for (const case_& c : cases) {
    report::environment e = quiet;
    c.change(e);
    const auto w = report::environment_warnings(e);
    ASSERT_EQ(w.size(), 1u) << c.name;
    EXPECT_NE(w[0].find(c.says), std::string::npos) << c.name << ": " << w[0];
    // The warnings come from the struct alone: a file read back gives the same.
    const report::environment back = report::environment_from_json(report::to_json(e));
    EXPECT_EQ(report::environment_warnings(back), w) << c.name;
    EXPECT_EQ(report::environment_facts(back), report::environment_facts(e)) << c.name;
  }

  // Each system's own facts are null in the other's file, and its tables list none of them.
  const json windows = report::to_json(quiet);
  // A Windows environment writes the Linux-only fields as JSON null, and the fixture's Linux one
  // does the same for the Windows fields.
  EXPECT_TRUE(windows.at("kernel").is_null());
  EXPECT_TRUE(windows.at("load_average_start").is_null());
  EXPECT_EQ(windows.at("display").at("scaling"), 1.5);
  EXPECT_EQ(windows.at("under_wine"), false);
  const json linux_result = report::to_json(fixture_result().env);
  for (const char* key : {"windows", "windows_version", "power_plan", "under_wine", "display",
                          "busy_cores_start", "other_work_cores"})
    EXPECT_TRUE(linux_result.at(key).is_null()) << key;
  // No fact name from the fixture's Linux environment mentions windows.
  for (const auto& [name, value] : report::environment_facts(fixture_result().env))
    EXPECT_EQ(name.find("windows"), std::string::npos) << name;
}

// valid_utf8 keeps valid sequences of up to four bytes. Judging by the counts in these rows, each
// byte of a rejected sequence becomes one U+FFFD, whose UTF-8 bytes are fffd.
TEST(report_text, screens_are_kept_as_valid_utf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct row {
    std::string in, out;
  };
  const row rows[] = {
      {"Grün ok ->", "Grün ok ->"},
      {"\xE2\x82\xAC 4-byte \xF0\x9F\x98\x80", "\xE2\x82\xAC 4-byte \xF0\x9F\x98\x80"},
      {"x\xF8\x88\x80\x80\x80y", "x" + fffd + fffd + fffd + fffd + fffd + "y"},  // 5 bytes
      {"\xC0\xAF", fffd + fffd},              // overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},   // a surrogate
      {"end \xC3", "end " + fffd},           // cut off
      {"\xFF\xFE", fffd + fffd},
  };
  for (const row& r : rows) EXPECT_EQ(report::valid_utf8(r.in), r.out);
}


TEST(report_files, paths_are_checked_before_anything_runs) {
  // temp_dir supplies paths inside a fresh folder. "sub" exists so that a path can be a folder and
  // so that "sub/../f" resolves to f.
  temp_dir dir;
  std::filesystem::create_directory(dir.file("sub"));
  // An empty string means every path is usable. Any other text is the reason a path is not.
  EXPECT_EQ(report::check_output_paths({dir.file("a.json"), dir.file("a.md")}), "");
  // The check leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.json")));
  struct row {
    std::vector<std::string> paths;
    std::string says;
  };
  const row rows[] = {
      {{dir.file("f"), dir.file("sub/../f")}, "named for two outputs"},
      {{dir.file("none/a.json")}, "does not exist"},
      {{dir.file("sub")}, "is a folder"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.says);
    // The check is called a second time only to print its message when the find fails.
    EXPECT_NE(report::check_output_paths(r.paths).find(r.says), std::string::npos)
        << report::check_output_paths(r.paths);
  }
  // Written whole, and a failed write says the system's reason.
  EXPECT_EQ(report::write_file(dir.file("x.txt"), "one"), "");
  EXPECT_EQ(report::write_file(dir.file("x.txt"), "two"), "");
  std::ifstream in(dir.file("x.txt"));
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "two");
  // No file ending in .part remains in the folder, so any temporary used while writing is renamed
  // or removed.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();  // no private file left beside it
  // A failed write returns the path followed by the system's own error text.
  EXPECT_EQ(report::write_file(dir.file("none/x.txt"), "x"),
            dir.file("none/x.txt") + ": No such file or directory");
}

}  // namespace
