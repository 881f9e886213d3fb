// Result files made by hand, by accident or by someone hostile, read through the report's
// command line: each is refused with status 2 and a short message that names the file and the
// field, and none crashes the report or switches its gate off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

#include "figure_fixture.h"
#include "report_command.h"
#include "result_json.h"
#include "temp_files.h"

using nlohmann::json;

namespace {

// The fixture's file with one change made to its JSON.
std::string variant(const temp_dir& dir, const std::string& name,
                    const std::function<void(json&)>& change) {
  json j = report::to_json(fixture_result());
  change(j);
  const std::string path = dir.file(name);
  write_text(path, j.dump(1));
  return path;
}

// Every command that reads result files, with the file in each place it can take.
std::vector<std::string> reading_commands(const std::string& bad, const std::string& good) {
  return {"--from '" + bad + "'", "--compare '" + bad + "' '" + good + "'",
          "--compare '" + good + "' '" + bad + "'", "--table '" + good + "' '" + bad + "'"};
}

TEST(result_file, nesting_deeper_than_any_result_file_is_refused_in_a_short_message) {
  temp_dir dir;
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(fixture_result()));
  struct row {
    std::string field;  // as the message names it
    std::function<void(json&)> place;  // puts a marker where the nesting goes
    int levels;
  };
  const row rows[] = {
      {"version", [](json& j) { j["version"] = "NEST"; }, 100000},
      {"version", [](json& j) { j["version"] = "NEST"; }, 10000},
      {"runs[0].program", [](json& j) { j["runs"][0]["program"] = "NEST"; }, 100000},
      {"environment.programs[0].path",
       [](json& j) { j["environment"]["programs"][0]["path"] = "NEST"; }, 100000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.field + " " + std::to_string(r.levels));
    const std::string path = variant(dir, "deep.json", r.place);
    std::string text = read_text(path);
    text.replace(text.find("\"NEST\""), 6,
                 std::string(size_t(r.levels), '[') + std::string(size_t(r.levels), ']'));
    write_text(path, text);
    for (const std::string& args : reading_commands(path, good)) {
      SCOPED_TRACE(args);
      const outcome o = run_report(dir, args);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_NE(o.err.find("report: " + path + ": field \"" + r.field),
                std::string::npos) << o.err;
      EXPECT_NE(o.err.find("deeper than 8 levels"), std::string::npos) << o.err;
      // The path to the limit and the reason, never the nesting itself.
      EXPECT_LT(o.err.size(), 300u) << o.err;
    }
  }
}

// A field of another type than the format's: the message names the file, the field by its path
// and what was expected, and never shows the JSON library's words.
TEST(result_file, a_field_of_the_wrong_type_is_named_by_its_path) {
  temp_dir dir;
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(fixture_result()));
  struct row {
    std::function<void(json&)> change;
    std::string says;
  };
  const row rows[] = {
      {[](json& j) { j["created"] = 5; }, "field \"created\" is 5, expected a text"},
      {[](json& j) { j["label"] = 5; }, "field \"label\" is 5, expected a text"},
      {[](json& j) { j["complete"] = "yes"; },
       "field \"complete\" is \"yes\", expected true or false"},
      {[](json& j) { j["stopped"] = json::array(); }, "field \"stopped\" is a list, expected a text"},
      {[](json& j) { j["runs_per_program"] = "3"; },
       "field \"runs_per_program\" is \"3\", expected a whole number from 0 to 1000"},
      {[](json& j) { j["warnings"] = "none"; }, "field \"warnings\" is \"none\", expected a list"},
      {[](json& j) { j["warnings"] = {"one", 2}; }, "field \"warnings[1]\" is 2, expected a text"},
      {[](json& j) { j["runs"] = json::object(); }, "field \"runs\" is an object, expected a list"},
      {[](json& j) { j["runs"][2] = 7; }, "field \"runs[2]\" is 7, expected an object"},
      {[](json& j) { j["runs"][3]["ok"] = 1; }, "field \"runs[3].ok\" is 1, expected true or false"},
      {[](json& j) { j["runs"][0]["run"] = "1"; },
       "field \"runs[0].run\" is \"1\", expected a whole number from 1 to 1000"},
      {[](json& j) { j["runs"][3]["error"] = false; },
       "field \"runs[3].error\" is false, expected a text"},
      {[](json& j) { j["runs"][3]["screen"] = "all of it"; },
       "field \"runs[3].screen\" is \"all of it\", expected a list"},
      {[](json& j) { j["runs"][3]["screen"][1] = 7; },
       "field \"runs[3].screen[1]\" is 7, expected a text"},
      {[](json& j) { j["runs"][1]["program"] = nullptr; },
       "field \"runs[1].program\" is null, expected a text"},
      {[](json& j) { j["runs"][0]["figures"] = {1, 2}; },
       "run 1 of drawing_benchmark: field \"figures\" is a list, expected an object"},
      {[](json& j) { j["runs"][0]["usage"] = 5; },
       "run 1 of drawing_benchmark: field \"usage\" is 5, expected an object"},
      {[](json& j) { j["runs"][0]["usage_absent"] = {{"peak_memory", 0}}; },
       "field \"runs[0].usage_absent.peak_memory\" is 0, expected a text"},
      {[](json& j) { j["figures"] = "all"; }, "field \"figures\" is \"all\", expected a list"},
      {[](json& j) { j["figures"][1] = "x"; }, "field \"figures[1]\" is \"x\", expected an object"},
      {[](json& j) { j["figures"][0]["program"] = 3; },
       "field \"figures[0].program\" is 3, expected a text"},
      {[](json& j) { j["figures"][0]["unit"] = 5; },
       "figure drawing_benchmark.test_1: field \"unit\" is 5, expected a text"},
      {[](json& j) { j["figures"][0]["values"] = {{"first", 2211}}; },
       "figure drawing_benchmark.test_1: field \"values\" is an object, expected a list"},
      // A long text is quoted in part, cleaned for the terminal.
      {[](json& j) { j["label"] = json::array({std::string(100000, 'x')}); },
       "field \"label\" is a list, expected a text"},
      {[](json& j) { j["runs"][0]["ok"] = "\x1b[2J" + std::string(100000, 'y'); },
       "field \"runs[0].ok\" is \"\uFFFD[2J" + std::string(36, 'y') + "\u2026\", expected true or false"},
  };
  for (const row& r : rows) {
    const std::string bad = variant(dir, "bad.json", r.change);
    for (const std::string& args : reading_commands(bad, good)) {
      SCOPED_TRACE(args + "\n" + r.says);
      const outcome o = run_report(dir, args);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_NE(o.err.find("report: " + bad + ": " + r.says), std::string::npos) << o.err;
      for (const char* library_words : {"[json.", "exception", "type must be", "iterator"})
        EXPECT_EQ(o.err.find(library_words), std::string::npos) << o.err;
      EXPECT_LT(o.err.size(), 400u);
    }
  }
}

// Counts are checked against their range before they are converted (a number beyond an
// integer's range has no integer value, and the sanitizer build would say so); facts of the
// environment that do not fit stay unknown.
TEST(result_file, counts_beyond_their_range_are_refused_before_they_are_converted) {
  temp_dir dir;
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(fixture_result()));
  const std::string runs = "expected a whole number from 0 to 1000";
  const std::string run = "expected a whole number from 1 to 1000";
  struct row {
    std::string field;
    std::string value;  // as the file writes it
    std::string says;   // "" for a file the report reads
  };
  const row rows[] = {
      {"runs_per_program", "-5", "field \"runs_per_program\" is -5, " + runs},
      {"runs_per_program", "1e300", "field \"runs_per_program\" is 1e+300, " + runs},
      {"runs_per_program", "9223372036854775807", "is 9223372036854775807, " + runs},
      {"runs_per_program", "18446744073709551616", "is 1.8446744073709552e+19, " + runs},
      {"runs_per_program", "3.5", "is 3.5, " + runs},
      {"warmup_runs", "101", "field \"warmup_runs\" is 101, expected a whole number from 0 to 100"},
      {"runs[0].run", "1e300", "field \"runs[0].run\" is 1e+300, " + run},
      {"runs[0].run", "1e61", "field \"runs[0].run\" is 1e+61, " + run},
      {"runs[0].run", "0", "field \"runs[0].run\" is 0, " + run},
      {"runs[0].run", "4294967297", "field \"runs[0].run\" is 4294967297, " + run},
      {"figures[0].scale", "1e300",
       "figure drawing_benchmark.test_1: field \"scale\" is 1e+300, expected a whole number "
       "from 1 to 1000000"},
      {"figures[0].scale", "0", "field \"scale\" is 0, expected a whole number from 1"},
      {"environment.cores", "1e300", ""},
      {"environment.programs[0].size", "18446744073709551615", ""},
      {"environment.display", "{\"width\": 1e300, \"dpi\": -1e300}", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.field + " = " + r.value);
    // The value replaces a marker as text, so that it is written exactly as given.
    const std::string bad = variant(dir, "bad.json", [&](json& j) {
      json* at = &j;
      std::string path = r.field;
      for (size_t dot; !path.empty(); path = dot == std::string::npos ? "" : path.substr(dot + 1)) {
        dot = path.find('.');
        std::string name = path.substr(0, dot);
        const size_t bracket = name.find('[');
        if (bracket == std::string::npos) {
          at = &(*at)[name];
        } else {
          at = &(*at)[name.substr(0, bracket)][std::stoul(name.substr(bracket + 1))];
        }
      }
      *at = "MARKER";
    });
    std::string text = read_text(bad);
    text.replace(text.find("\"MARKER\""), 8, r.value);
    write_text(bad, text);
    const outcome o = run_report(dir, "--from '" + bad + "'");
    if (r.says.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out.find("-9223372036854775808"), std::string::npos) << o.out;
      EXPECT_EQ(o.out.find("-2147483648"), std::string::npos) << o.out;
      continue;
    }
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("report: " + bad + ": "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

// The fixture's file with test_1's runs given, its figures set to the program named, each
// figure's "resolution" as given (as text; "" leaves the report's own).
std::string gate_file(const temp_dir& dir, const std::string& name, const std::string& program,
                      const std::vector<int64_t>& test_1, const std::string& resolution) {
  json j = json::parse(read_text(result_file(dir, name, "", test_1, {})));
  for (json& f : j["figures"]) {
    f["program"] = program;
    if (!resolution.empty()) f["resolution"] = "RESOLUTION";
  }
  for (json& run : j["runs"]) run["program"] = program;
  std::string text = j.dump(1);
  if (!resolution.empty()) text.replace(text.find("\"RESOLUTION\""), 12, resolution);
  write_text(dir.file(name), text);
  return dir.file(name);
}

// A 20 % regression fails the gate whatever the files say of the screens' resolution: the
// report knows its programs' own, and an unknown program's may not be large beside its values.
TEST(result_file, no_field_switches_the_gate_off) {
  temp_dir dir;
  const std::vector<int64_t> a = {1000, 1010, 990, 1005, 995}, b = {1200, 1212, 1188, 1206, 1194};
  const std::vector<int64_t> big_a = {1000000, 1000100, 999900, 1000050, 999950};
  const std::vector<int64_t> big_b = {1200000, 1200100, 1199900, 1200050, 1199950};
  const std::string known = "drawing_benchmark", port = "port_benchmark";
  const std::string worse = "worse by more than 5 %: ";
  struct row {
    std::string what;
    std::string program;
    std::string resolution_a, resolution_b;
    bool big;
    int status;
    std::string says;  // on standard error
  };
  const row rows[] = {
      {"the report's own", known, "1", "1", false, 3,
       worse + "drawing_benchmark test_1 -20.0 % (1000 ms against 1200 ms)"},
      {"none: an older file", known, "", "", false, 3, worse + "drawing_benchmark test_1"},
      {"a million in B", known, "1", "1e6", false, 2,
       "b.json: figure drawing_benchmark.test_1: field \"resolution\" is 1000000.0; this "
       "figure's is 1, the step its screen shows"},
      {"a million in A", known, "1e6", "", false, 2, "a.json: figure drawing_benchmark.test_1"},
      {"a finer one", known, "0.5", "0.5", false, 2, "field \"resolution\" is 0.5; this figure's"},
      {"unknown program, its own", port, "1", "1", false, 3, worse + "port_benchmark test_1"},
      {"unknown program, a thousandth", port, "1000", "1000", true, 3,
       worse + "port_benchmark test_1 -20.0 % (1,000,000 ms against 1,200,000 ms)"},
      {"unknown program, a million", port, "1", "1e6", false, 2,
       "b.json: figure port_benchmark.test_1: field \"resolution\" is 1000000.0, expected a "
       "positive number of at most 1.2"},
      {"unknown program, more than a thousandth", port, "1000", "1201", true, 2,
       "field \"resolution\" is 1201, expected a positive number of at most 1200"},
      {"unknown program, zero", port, "0", "1", false, 2, "field \"resolution\" is 0, expected"},
      {"unknown program, below zero", port, "-1", "1", false, 2, "is -1, expected"},
      {"unknown program, a text", port, "\"1\"", "1", false, 2, "is \"1\", expected"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string file_a = gate_file(dir, "a.json", r.program, r.big ? big_a : a, r.resolution_a);
    const std::string file_b = gate_file(dir, "b.json", r.program, r.big ? big_b : b, r.resolution_b);
    const outcome o =
        run_report(dir, "--compare '" + file_a + "' '" + file_b + "' --fail-if-worse 5");
    EXPECT_EQ(o.status, r.status) << o.err << o.out;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

// The report's own measures of a run, kept in thousandths, as every table shows them.
TEST(result_file, the_gate_shows_each_figure_as_the_tables_do) {
  temp_dir dir;
  auto usage_file = [&](const std::string& name, std::vector<int64_t> memory,
                        std::vector<int64_t> processor) {
    report::result r = fixture_result();
    r.figures = {figure("peak_memory", "MB", false, memory),
                 figure("processor_time", "s", false, processor)};
    r.figures[0].label = "Peak memory";
    r.figures[1].label = "Processor time (user + system)";
    for (report::figure_result& f : r.figures) f.scale = 1000;
    runs_from_figures(r);
    for (report::run_record& run : r.runs) std::swap(run.figures, run.usage);
    write_text(dir.file(name), report::result_file_text(r));
    return "'" + dir.file(name) + "'";
  };
  const std::string a = usage_file("a.json", {3082, 3080, 3085, 3079, 3083},
                                   {4444, 4440, 4450, 4441, 4446});
  const std::string b = usage_file("b.json", {3693, 3695, 3690, 3694, 3692},
                                   {5330, 5331, 5329, 5335, 5328});
  const outcome o = run_report(dir, "--compare " + a + " " + b + " --fail-if-worse 5");
  EXPECT_EQ(o.status, 3) << o.err;
  for (const std::string& says :
       {"drawing_benchmark Peak memory -19.8 % (3.08 MB against 3.69 MB)",
        "drawing_benchmark Processor time (user + system) -19.9 % (4.44 s against 5.33 s)"})
    EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("3.08"), std::string::npos) << o.out;
}

TEST(result_file, a_file_compared_with_itself_says_so_and_no_change_has_a_sign) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {10000, 10001, 9999, 10000, 10002}, {});
  const std::string b = result_file(dir, "b.json", "", {10004, 10003, 10005, 10004, 10006}, {});
  ASSERT_EQ(symlink(a.c_str(), dir.file("link.json").c_str()), 0);
  const std::string says = "A and B are one file: each figure is set against itself";
  for (const std::string& other : {a, dir.file("link.json")}) {
    SCOPED_TRACE(other);
    const outcome o = run_report(dir, "--compare '" + a + "' '" + other + "' --markdown '" +
                                          dir.file("c.md") + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(says), std::string::npos) << o.out;
    EXPECT_NE(read_text(dir.file("c.md")).find(says), std::string::npos);
  }
  // Two files of the same figures: nothing to say. A change of 0.04 % shows without a sign.
  const outcome two = run_report(dir, "--compare '" + a + "' '" + b + "'");
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out.find(says), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("  0.0 %"), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find("-0.0 %"), std::string::npos) << two.out;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A warning begins a line of the Markdown file: whatever a Markdown reader would take as the
// start of a block (a code block, a list, a heading, a quote, a rule, a fence, HTML, a task's
// box, a link's definition) is shown as the text it is, each warning one item of one list.
TEST(result_file, markdown_shows_texts_that_begin_a_line_as_written) {
  struct row {
    std::string text, shown;  // shown: the item's HTML
  };
  const std::string ffd = "\uFFFD";
  const row rows[] = {
      {"\tindented", ffd + "indented"},
      {"-\tdash and tab", "-" + ffd + "dash and tab"},
      {"+\tplus and tab", "+" + ffd + "plus and tab"},
      {"*\tstar and tab", "*" + ffd + "star and tab"},
      {"1)\tnumber and tab", "1)" + ffd + "number and tab"},
      {"1) number", "1) number"},
      {"2. number", "2. number"},
      {"2.", "2."},
      {"- dash", "- dash"},
      {"-", "-"},
      {"+ plus", "+ plus"},
      {"* star", "* star"},
      {"    four spaces", "    four spaces"},
      {" one space", " one space"},
      {"# heading", "# heading"},
      {"###### six", "###### six"},
      {"> quote", "&gt; quote"},
      {"```fence", "```fence"},
      {"~~~fence", "~~~fence"},
      {"---", "---"},
      {"- - -", "- - -"},
      {"***", "***"},
      {"___", "___"},
      {"<div>html</div>", "&lt;div&gt;html&lt;/div&gt;"},
      {"[ ] task", "[ ] task"},
      {"[x] done", "[x] done"},
      {"[link]: /somewhere", "[link]: /somewhere"},
      {"| a | b |", "| a | b |"},
      {"\f form feed", ffd + " form feed"},
      {"\x1b[31m red \x07\x08", ffd + "[31m red " + ffd + ffd},
  };
  temp_dir dir;
  report::result r = fixture_result();
  r.warnings.clear();
  for (const row& c : rows) r.warnings.push_back(c.text);
  write_text(dir.file("r.json"), report::result_file_text(r));
  const outcome o = run_report(
      dir, "--from '" + dir.file("r.json") + "' --markdown '" + dir.file("r.md") + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string html = gfm_html(dir.file("r.md"));
  ASSERT_FALSE(html.empty()) << "cmark-gfm gave nothing";
  const size_t list = html.find("<h2>Warnings</h2>\n<ul>\n");
  ASSERT_NE(list, std::string::npos) << html;
  const std::string items = html.substr(list, html.find("</ul>", list) - list);
  for (const row& c : rows)
    EXPECT_NE(items.find("<li>" + c.shown + "</li>\n"), std::string::npos)
        << c.shown << "\n" << items;
  EXPECT_EQ(count_of(items, "<li>"), std::size(rows)) << items;
  for (const char* block : {"<pre", "<code", "<ol", "<h1", "<h3", "<blockquote", "<hr",
                            "<input", "<div", "<table"})
    EXPECT_EQ(items.find(block), std::string::npos) << block << "\n" << items;
}

// The first control character of a text (but the line end), as its offset; npos for none.
size_t control_at(const std::string& text) {
  for (size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    const unsigned char next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
    if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F))
      return k;
  }
  return std::string::npos;
}

// A label or a figure's name holding ESC, BEL, BS or FF: every output shows U+FFFD in their
// place, so the chart stays an image, the page and the Markdown hold no control character, and
// the gate's lines reach the terminal clean.
TEST(result_file, control_characters_of_a_file_reach_no_output) {
  temp_dir dir;
  const std::string hostile = "evil\x1b[31m\x07\x08\x0c end";
  const std::string shown = "evil\uFFFD[31m\uFFFD\uFFFD\uFFFD end";
  auto file = [&](const std::string& name, std::vector<int64_t> test_1) {
    json j = json::parse(read_text(result_file(dir, name, hostile, test_1, {})));
    j["figures"][0]["label"] = hostile + " figure";
    j["warnings"] = {hostile + " warning"};
    write_text(dir.file(name), j.dump());
    return "'" + dir.file(name) + "'";
  };
  const std::string a = file("a.json", {1000, 1010, 990, 1005, 995});
  const std::string b = file("b.json", {1200, 1212, 1188, 1206, 1194});
  struct row {
    std::string args;
    int status;
    std::vector<std::string> outputs;  // files the command writes
  };
  const std::string svg = dir.file("c.svg"), png = dir.file("c.png"), html = dir.file("c.html"),
                    md = dir.file("c.md");
  const row rows[] = {
      {"--from " + a + " --plot '" + svg + "' --html '" + html + "' --markdown '" + md + "'", 0,
       {svg, html, md}},
      {"--table " + a + " " + b + " --plot '" + svg + "' --html '" + html + "' --markdown '" +
           md + "'",
       0, {svg, html, md}},
      {"--compare " + a + " " + b + " --fail-if-worse 5 --plot '" + svg + "' --html '" + html +
           "' --markdown '" + md + "'",
       3, {svg, html, md}},
      // The converter reads the chart as XML: one control character and it has no image.
      {"--from " + a + " --plot '" + png + "'", 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    for (const std::string& f : r.outputs) std::remove(f.c_str());
    const outcome o = run_report(dir, r.args);
    EXPECT_EQ(o.status, r.status) << o.err;
    for (const std::string& text : {o.out, o.err}) {
      EXPECT_EQ(control_at(text), std::string::npos) << text;
      EXPECT_EQ(text.find(hostile), std::string::npos) << text;
    }
    EXPECT_NE((o.out + o.err).find(shown + " figure"), std::string::npos) << o.out << o.err;
    for (const std::string& f : r.outputs) {
      const std::string text = read_text(f);
      EXPECT_EQ(control_at(text), std::string::npos) << f << " at " << control_at(text);
      EXPECT_NE(text.find(shown + " figure"), std::string::npos) << f;
    }
  }
  EXPECT_EQ(read_text(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// An option that names a file, a program or a column names nothing when empty, and a per cent
// is written in decimal digits: each is refused with status 2 before anything is read or
// written, where the command would otherwise go on without it.
TEST(report_options, an_empty_name_and_a_per_cent_not_in_decimal_digits_are_refused) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990, 1005, 995}, {});
  const std::string b = result_file(dir, "b.json", "", {1001, 1011, 991, 1006, 996}, {});
  const std::string pair = "--compare '" + a + "' '" + b + "' ";
  struct row {
    std::string args;
    int status;
    std::string says;  // on standard error
  };
  const row rows[] = {
      {"--from '" + a + "' --csv ''", 2, "--csv: an empty name names nothing"},
      {"--from '" + a + "' --plot ''", 2, "--plot: an empty name names nothing"},
      {"--from ''", 2, "--from: an empty name names nothing"},
      {"--table '" + a + "' '' ", 2, "--table: an empty name names nothing"},
      {"--table '" + a + "' '" + b + "' --baseline ''", 2, "--baseline: an empty name names nothing"},
      {pair + "--fail-if-worse 0x10", 2, "--fail-if-worse: not a number in decimal digits: 0x10"},
      {pair + "--noise-threshold 1e1", 2, "--noise-threshold: not a number in decimal digits: 1e1"},
      {pair + "--fail-if-worse 5 --noise-threshold 0x1p1", 2, "not a number in decimal digits"},
      {pair + "--fail-if-worse 2.5 --noise-threshold .5", 0, ""},
      {pair + "--fail-if-worse 10.", 0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const outcome o = run_report(dir, r.args);
    EXPECT_EQ(o.status, r.status) << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    if (r.status == 2) EXPECT_EQ(o.out, "");
  }
}

}  // namespace
