// The report as a user meets it: figures read off a fake program's screen in a real
// pseudo-terminal, the files it writes read back, its answers to bad input, and one real
// console_benchmark run. The cases of the suite report_files start no program: they read and
// write result files only and need no terminal (label unit); every other case runs a program in
// a pseudo-terminal (pty).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "build_mark.h"
#include "figure_fixture.h"
#include "outputs.h"
#include "report_command.h"
#include "result_json.h"
#include "results.h"
#include "run.h"
#include "screens.h"
#include "temp_files.h"
#include "text.h"

using nlohmann::json;

namespace {

// The fake's script: one line per start.
std::string script(const temp_dir& dir, const std::vector<std::string>& lines) {
  const std::string path = dir.file("script");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  write_text(path, text);
  unlink((path + ".count").c_str());
  setenv("FAKE_BENCHMARK_SCRIPT", path.c_str(), 1);
  return path;
}

// What is left in a folder: the report's private files never are.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool holds_part_file(const std::string& folder) {
  for (const std::string& name : folder_names(folder))
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return true;
  return false;
}

const std::string fake = FAKE_BENCHMARK;
const std::string fake_programs =
    "--console-program '" + fake + "' --drawing-program '" + fake + "'";

// --- reading the screen --------------------------------------------------------------------

TEST(report_screen, console_figures_are_read_as_shown) {
  // From one digit to a number wider than the result bracket.
  const std::vector<std::vector<int64_t>> cases = {
      {2211, 2584, 101}, {0, 7, 10}, {999999, 100000, 1}, {1234567, 42, 65536}};
  temp_dir dir;
  std::vector<std::string> lines;
  for (const auto& c : cases)
    lines.push_back("console " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                    std::to_string(c[2]));
  script(dir, lines);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    const report::run_record rec = report::run_once(report::console_program(), fake, 1, {});
    ASSERT_TRUE(rec.ok) << rec.error;
    EXPECT_EQ(rec.figures.size(), 3u);
    EXPECT_EQ(rec.figures.at("test_1"), cases[k][0]);
    EXPECT_EQ(rec.figures.at("test_2"), cases[k][1]);
    EXPECT_EQ(rec.figures.at("test_3"), cases[k][2]);
  }
}

TEST(report_screen, drawing_figures_are_read_as_shown) {
  temp_dir dir;
  // Values per second grow left over their bracket; a test may show 0 graphs per second.
  script(dir, {"drawing 3051 4023 512 4 3410 0 640 41 123456789 17 14000"});
  std::vector<std::string> tests;
  const report::run_record rec = report::run_once(
      report::drawing_program(), fake, 1,
      [&](const std::string& test, double) {
        if (!test.empty() && (tests.empty() || tests.back() != test)) tests.push_back(test);
      });
  ASSERT_TRUE(rec.ok) << rec.error;
  const std::map<std::string, int64_t> expected = {
      {"test_1", 3051},           {"test_2", 4023},          {"test_3", 512},
      {"drawing_1_graphs", 4},    {"drawing_1_values", 3410}, {"drawing_2_graphs", 0},
      {"drawing_2_values", 640},  {"drawing_3_graphs", 41},  {"drawing_3_values", 123456789},
      {"drawing_4_graphs", 17},   {"drawing_4_values", 14000}};
  EXPECT_EQ(rec.figures, expected);
  // The progress named the drawing tests as the screen showed them.
  ASSERT_FALSE(tests.empty());
  EXPECT_EQ(tests.back(), "Grafik 4: in Backbuffer zeichnen (Rauschen)");
}

TEST(report_screen, runs_without_figures_fail_with_the_screen) {
  temp_dir dir;
  script(dir, {"early 3", "nofigures"});
  const report::run_record early = report::run_once(report::console_program(), fake, 1, {});
  EXPECT_FALSE(early.ok);
  EXPECT_NE(early.error.find("ended with status 3"), std::string::npos) << early.error;
  ASSERT_GT(early.screen.size(), 4u);
  EXPECT_EQ(early.screen[0], "Performance-Test: Programmiersprache Korell");
  EXPECT_EQ(early.screen[4].substr(0, 6), "[ -> ]");
  EXPECT_TRUE(early.figures.empty());

  const report::run_record none = report::run_once(report::console_program(), fake, 2, {});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "shows no figure for test_1 test_2 test_3");
  ASSERT_GT(none.screen.size(), 8u);
  EXPECT_NE(none.screen[8].find("Abgeschlossen!"), std::string::npos);

  const report::run_record missing =
      report::run_once(report::console_program(), "/nonexistent/console_benchmark", 1, {});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("cannot start"), std::string::npos);
}

TEST(report_screen, a_run_keeps_the_figures_it_showed_and_only_digits_are_figures) {
  temp_dir dir;
  // The drawing program's window cannot open after its console tests; a screen with a sign
  // where digits belong; bytes that are no UTF-8.
  script(dir, {"nowindow 3051 4023 512", "console -5 200 300", "garbage 3"});
  const report::run_record late = report::run_once(report::drawing_program(), fake, 1, {});
  EXPECT_FALSE(late.ok);
  EXPECT_NE(late.error.find("ended with status 1"), std::string::npos) << late.error;
  const std::map<std::string, int64_t> console_figures = {
      {"test_1", 3051}, {"test_2", 4023}, {"test_3", 512}};
  EXPECT_EQ(late.figures, console_figures);

  const report::run_record sign = report::run_once(report::console_program(), fake, 2, {});
  EXPECT_FALSE(sign.ok);
  EXPECT_EQ(sign.error, "shows no figure for test_1");
  EXPECT_EQ(sign.figures, (std::map<std::string, int64_t>{{"test_2", 200}, {"test_3", 300}}));

  const report::run_record garbage = report::run_once(report::console_program(), fake, 3, {});
  EXPECT_FALSE(garbage.ok);
  ASSERT_GT(garbage.screen.size(), 4u);
  EXPECT_EQ(report::valid_utf8(garbage.screen[4]), garbage.screen[4]);
  EXPECT_EQ(garbage.screen[4].substr(0, 1), "x");
}

// --- whether another build shows the same screen -----------------------------------------

TEST(report_screen_check, the_programs_layout_passes_and_a_changed_text_is_marked) {
  struct check_case {
    std::string line;
    const report::program_screen* layout;
    std::string language;
    std::vector<std::string> differences;
  };
  const std::vector<check_case> cases = {
      {"console 100 200 300", &report::console_program(), "Korell", {}},
      {"drawing 3051 4023 512 4 3410 0 640 41 123456789 17 14000", &report::drawing_program(),
       "Vantor", {}},
      // A port names its own language: read, not checked.
      {"port Python 100 200 300", &report::console_program(), "Python", {}},
      // One word changed: the first differing stretch, as both show it.
      {"reworded Gleitkommazahl Flie\u00dfkommazahl 100 200 300", &report::console_program(),
       "Korell",
       {"row 5, column 17: expected \"Gleit\", shown \"Flie\u00df\""}},
      // Without the heading's start no language is read, and the heading is marked.
      {"reworded Programmiersprache Sprachenvergleich 100 200 300", &report::console_program(),
       "", {"row 0, column 18: expected \"Programmi\", shown \"Sprachenv\""}},
  };
  temp_dir dir;
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  script(dir, lines);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const report::run_record rec = report::run_once(*c.layout, fake, 1, {});
    // A run whose screen differs keeps its figures: it is marked, not failed.
    EXPECT_TRUE(rec.ok) << rec.error;
    EXPECT_EQ(rec.figures.at("test_2"), c.line.find("drawing") == 0 ? 4023 : 200);
    EXPECT_EQ(rec.language, c.language);
    EXPECT_EQ(rec.screen_differences, c.differences);
    // A marked run keeps its screen for the reader.
    EXPECT_EQ(rec.screen.empty(), c.differences.empty());
  }
}

TEST(report_screen_check, a_marked_run_is_named_in_every_output_and_by_compare_and_table) {
  temp_dir dir;
  script(dir, {"port Python 100 200 300", "reworded Stringinhalt Zeileninhalt 110 190 330",
               "port Python 105 205 305"});
  const outcome o = run_report(dir, "--runs 2 --only console " + fake_programs + " --json '" +
                                        dir.file("p.json") + "' --markdown '" + dir.file("p.md") +
                                        "' --html '" + dir.file("p.html") + "' --csv '" +
                                        dir.file("p.csv") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string difference = "row 6, column 17: expected \"String\", shown \"Zeilen\"";
  const json j = json::parse(read_text(dir.file("p.json")));
  EXPECT_FALSE(j.at("runs")[0].contains("screen_differences"));
  EXPECT_EQ(j.at("runs")[0].at("language"), "Python");
  EXPECT_EQ(j.at("runs")[1].at("screen_differences"), json({difference}));
  EXPECT_TRUE(j.at("runs")[1].at("screen").is_array());
  EXPECT_NE(j.at("warnings").dump().find("console_benchmark run 2"), std::string::npos);
  for (const std::string& text : {o.out, read_text(dir.file("p.md")), read_text(dir.file("p.html")),
                                  read_text(dir.file("p.csv"))}) {
    EXPECT_NE(text.find("run 2"), std::string::npos) << text;
    EXPECT_NE(text.find("row 6, column 17"), std::string::npos) << text;
  }
  EXPECT_NE(o.out.find("may not measure the same work"), std::string::npos) << o.out;

  // The file read again: compare and table warn about it, and name it by its language.
  const std::string other = dir.file("p.json");
  const outcome c = run_report(dir, "--compare '" + other + "' '" + other + "'");
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("may not measure the same work"), std::string::npos) << c.out;
  const outcome t = run_report(dir, "--table '" + other + "' --html '" + dir.file("t.html") + "'");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("Python + Korell, "), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("may not measure the same work"), std::string::npos) << t.out;
  EXPECT_NE(read_text(dir.file("t.html")).find("row 6, column 17"), std::string::npos);
}

// --- the command ---------------------------------------------------------------------------

TEST(report_command, runs_go_on_after_failures_and_the_json_keeps_every_value) {
  temp_dir dir;
  script(dir, {"console 100 200 300", "early 3", "nofigures", "console 110 190 330"});
  const outcome o = run_report(dir, "--runs 4 --only console " + fake_programs + " --json '" +
                                        dir.file("r.json") + "' --markdown '" +
                                        dir.file("r.md") + "'");
  EXPECT_EQ(o.status, 1) << o.err;  // a run failed
  // Progress on standard error, the figures on standard output.
  EXPECT_NE(o.err.find("console_benchmark run 4 of 4"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("run 2 of 4 failed: ended with status 3"), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("run 4 of 4"), std::string::npos);
  EXPECT_NE(o.out.find("Test 3: text copies"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("wide spread"), std::string::npos) << o.out;  // 300 / 330
  EXPECT_NE(o.out.find("console_benchmark run 3: shows no figure"), std::string::npos) << o.out;

  const json j = json::parse(read_text(dir.file("r.json")));
  EXPECT_EQ(j.at("version"), 2);
  EXPECT_EQ(j.at("format"), "performance-test-report");
  EXPECT_EQ(j.at("complete"), true);
  EXPECT_EQ(j.at("runs_per_program"), 4);
  EXPECT_EQ(j.at("created").get<std::string>().size(), 20u);  // 2026-12-13T03:09:45Z
  ASSERT_EQ(j.at("runs").size(), 4u);
  EXPECT_EQ(j.at("runs")[0].at("ok"), true);
  EXPECT_EQ(j.at("runs")[0].at("figures").at("test_2"), 200);
  EXPECT_EQ(j.at("runs")[1].at("ok"), false);
  EXPECT_EQ(j.at("runs")[1].at("screen")[0], "Performance-Test: Programmiersprache Korell");
  EXPECT_EQ(j.at("runs")[2].at("error"), "shows no figure for test_1 test_2 test_3");
  EXPECT_EQ(j.at("runs")[3].at("run"), 4);
  // Every run's memory and processor time, also of the runs that failed.
  for (const json& run : j.at("runs")) {
    EXPECT_GT(run.at("usage").at("peak_memory").get<int64_t>(), 0) << run.dump();
    EXPECT_TRUE(run.at("usage").contains("processor_time")) << run.dump();
  }

  // The screen's three figures, then memory and processor time as figures of their own.
  ASSERT_EQ(j.at("figures").size(), 5u);
  EXPECT_EQ(j.at("figures")[3].at("key"), "peak_memory");
  EXPECT_EQ(j.at("figures")[3].at("unit"), "MB");
  EXPECT_EQ(j.at("figures")[3].at("scale"), 1000);
  EXPECT_EQ(j.at("figures")[3].at("better"), "lower");
  EXPECT_EQ(j.at("figures")[3].at("values").size(), 4u);
  EXPECT_EQ(j.at("figures")[4].at("key"), "processor_time");
  EXPECT_EQ(j.at("figures")[4].at("unit"), "s");
  const json& t3 = j.at("figures")[2];
  EXPECT_EQ(t3.at("program"), "console_benchmark");
  EXPECT_EQ(t3.at("key"), "test_3");
  EXPECT_EQ(t3.at("unit"), "ms");
  EXPECT_EQ(t3.at("better"), "lower");
  EXPECT_EQ(t3.at("values"), json({300, 330}));
  EXPECT_EQ(t3.at("median"), 315.0);
  EXPECT_EQ(t3.at("median_interval"), json({300.0, 330.0}));
  EXPECT_EQ(t3.at("wide_spread"), true);

  // The program that ran, named by its content: a stand-in of unknown build.
  const json& env = j.at("environment");
  for (const char* name :
       {"host", "cpu_model", "cores", "frequency_governor", "kernel", "distribution",
        "virtualisation", "load_average_start", "load_average_end", "clock_source", "programs",
        "x_server", "report_processor_seconds", "programs_processor_seconds"})
    EXPECT_TRUE(env.contains(name)) << name;
  ASSERT_EQ(env.at("programs").size(), 1u);
  const json& program = env.at("programs")[0];
  EXPECT_EQ(program.at("path"), fake);
  EXPECT_EQ(program.at("size"), read_text(fake).size());
  EXPECT_EQ(program.at("sha256"), report::sha256_hex(read_text(fake)));
  EXPECT_TRUE(program.at("build_type").is_null());
  // A program without the build mark: its version and commit are unknown, never guessed.
  EXPECT_TRUE(program.at("version").is_null());
  EXPECT_TRUE(program.at("git_commit").is_null());
  // console_benchmark's clock() on Linux: the processor time of its process.
  EXPECT_EQ(program.at("clock"), "processor time");
  EXPECT_GT(program.at("clock_step_ms").get<double>(), 0);
  EXPECT_NE(j.at("warnings").dump().find("not this report's own build"), std::string::npos);
  EXPECT_TRUE(env.at("x_server").is_null());  // no drawing run, no X server asked

  const report::result back = report::read_result_file(dir.file("r.json"));
  ASSERT_EQ(back.figures.size(), 5u);
  EXPECT_EQ(back.figures[0].values, (std::vector<int64_t>{100, 110}));

  const std::string md = read_text(dir.file("r.md"));
  EXPECT_NE(md.find("| console_benchmark | Test 3: text copies | ms | lower | 2 | 315 | 300 | 330 "
                    "| 300 | 330 | 9.5 % | wide spread |"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("console_benchmark run 2: ended with status 3"), std::string::npos) << md;
}

TEST(report_command, late_failures_and_broken_screens_lose_nothing) {
  temp_dir dir;
  // A drawing run whose window cannot open keeps its console figures; a screen of bytes that
  // are no UTF-8 is stored as UTF-8.
  script(dir, {"nowindow 10 20 30", "garbage 3"});
  const outcome o = run_report(dir, "--runs 2 --only drawing " + fake_programs + " --json '" +
                                        dir.file("d.json") + "' --html '" + dir.file("d.html") + "'");
  EXPECT_EQ(o.status, 1) << o.err;
  const std::string text = read_text(dir.file("d.json"));
  EXPECT_EQ(report::valid_utf8(text), text);
  const json j = json::parse(text);
  EXPECT_EQ(j.at("runs")[0].at("figures"), json({{"test_1", 10}, {"test_2", 20}, {"test_3", 30}}));
  ASSERT_EQ(j.at("figures").size(), 5u);  // and the two runs' memory and processor time
  EXPECT_EQ(j.at("figures")[0].at("values"), json({10}));
  EXPECT_NE(j.at("runs")[1].at("screen")[4].get<std::string>().find("\xEF\xBF\xBD"),
            std::string::npos);
  EXPECT_NE(read_text(dir.file("d.html")).find("<svg"), std::string::npos);
}

TEST(report_command, drawing_figures_carry_their_units_and_the_x_server) {
  temp_dir dir;
  script(dir, {"drawing 10 20 30 4 3410 3 2400 1 10000 2 1600",
               "drawing 11 21 31 5 4000 3 2500 1 10500 2 1700"});
  const outcome o = run_report(dir, "--runs 2 --only drawing " + fake_programs + " --json '" +
                                        dir.file("d.json") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  const json j = json::parse(read_text(dir.file("d.json")));
  ASSERT_EQ(j.at("figures").size(), 13u);  // with memory and processor time
  const json& graphs = j.at("figures")[3];
  EXPECT_EQ(graphs.at("key"), "drawing_1_graphs");
  EXPECT_EQ(graphs.at("unit"), "graphs/s");
  EXPECT_EQ(graphs.at("better"), "higher");
  EXPECT_EQ(graphs.at("values"), json({4, 5}));
  const json& values = j.at("figures")[4];
  EXPECT_EQ(values.at("unit"), "values/s");
  EXPECT_EQ(values.at("values"), json({3410, 4000}));
  // The drawing program needs a display: the report describes the one it was given or made.
  const json& x = j.at("environment").at("x_server");
  ASSERT_TRUE(x.is_object());
  EXPECT_FALSE(x.at("display").get<std::string>().empty());
  EXPECT_GT(x.at("depth").get<int>(), 0);
  EXPECT_TRUE(x.at("mit_shm").is_boolean());
  EXPECT_TRUE(x.at("vendor").is_string());
  // Xvfb, whether the test runner's or the report's own.
  EXPECT_EQ(x.at("virtual"), true);
  EXPECT_NE(j.at("warnings").dump().find("virtual X server"), std::string::npos) << j.dump(2);
}

TEST(report_command, default_files_are_named_by_date_and_host) {
  temp_dir dir;
  script(dir, {"console 1 2 3"});
  const outcome o = run_report(dir, "--runs 1 --only console " + fake_programs +
                                        " --results-dir '" + dir.file("results") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  const std::string listing = [&] {
    FILE* p = popen(("ls '" + dir.file("results") + "'").c_str(), "r");
    std::string s;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) s += buf;
    pclose(p);
    return s;
  }();
  // 2026-12-13-030945-host.html, .json and .md
  const std::string stem = std::string("-") + host;
  EXPECT_EQ(listing.find(stem + ".html\n"), 17u) << listing;
  EXPECT_NE(listing.find(stem + ".json\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(stem + ".md\n"), std::string::npos) << listing;
}

TEST(report_command, any_output_named_alone_is_the_only_file_written) {
  temp_dir dir;
  for (const report::output_format& format : report::output_formats()) {
    if (!format.names_a_file) continue;
    script(dir, {"console 1 2 3"});
    const std::string file =
        dir.file("named" + (format.kind == report::output_kind::chart ? std::string(".svg")
                                                                       : "." + format.option.substr(2)));
    const outcome o = run_report(dir, "--runs 1 --only console " + fake_programs +
                                          " --results-dir '" + dir.file("results") + "' " +
                                          format.option + " '" + file + "'");
    EXPECT_EQ(o.status, 0) << format.option << ": " << o.err;
    EXPECT_TRUE(std::filesystem::exists(file)) << format.option;
    EXPECT_FALSE(std::filesystem::exists(dir.file("results"))) << format.option;
    std::filesystem::remove(file);
  }
}

// With no option naming them, the programs are the ones beside the report (its build folder,
// /usr/bin installed), else the first in PATH; the default files go to results/ in the current
// folder when the report runs outside a build folder, as installed or unpacked.
TEST(report_command, finds_the_programs_beside_itself_then_in_path) {
  namespace fs = std::filesystem;
  temp_dir dir;
  for (const char* folder : {"beside", "alone", "bin", "work here"})
    fs::create_directory(dir.file(folder));
  fs::copy_file(BENCHMARK_REPORT, dir.file("beside/benchmark_report"));
  fs::copy_file(fake, dir.file("beside/console_benchmark"));
  fs::copy_file(BENCHMARK_REPORT, dir.file("alone/benchmark_report"));
  fs::copy_file(fake, dir.file("bin/console_benchmark"));
  const struct {
    const char* report_folder;
    const char* program_folder;
  } cases[] = {{"beside", "beside"}, {"alone", "bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report_folder);
    script(dir, {"console 1 2 3"});
    const std::string work = dir.file("work here");
    fs::remove_all(work + "/results");
    const std::string command = "cd '" + work + "' && PATH='" + dir.file("bin") + "':\"$PATH\" '" +
                                dir.file(c.report_folder) +
                                "/benchmark_report' --runs 1 --only console >/dev/null 2>'" +
                                dir.file("stderr") + "' </dev/null";
    const int st = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << read_text(dir.file("stderr"));
    std::string result_file;
    for (const auto& entry : fs::directory_iterator(work + "/results"))
      if (entry.path().extension() == ".json") result_file = entry.path().string();
    ASSERT_FALSE(result_file.empty()) << read_text(dir.file("stderr"));
    const json j = json::parse(read_text(result_file));
    EXPECT_EQ(j.at("environment").at("programs")[0].at("path"),
              dir.file(c.program_folder) + "/console_benchmark");
  }
}

TEST(report_command, output_paths_are_checked_before_the_first_run) {
  temp_dir dir;
  const std::string count = script(dir, {"console 1 2 3"}) + ".count";
  struct row {
    std::string args, says;
  };
  const row rows[] = {
      {"--json '" + dir.file("none/r.json") + "'", "does not exist"},
      {"--json '" + dir.file("r") + "' --markdown '" + dir.file("r") + "'", "named for two outputs"},
      {"--html '" + dir.path() + "'", "is a folder"},
      {"--plot '" + dir.file("chart.pdf") + "'", "a chart is .svg or .png"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const outcome o = run_report(dir, "--runs 1 --only console " + fake_programs + " " + r.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    struct stat st;
    EXPECT_NE(stat(count.c_str(), &st), 0) << "a program was started";
  }
}

// Starts the report in the background; returns its process id.
pid_t start_report(const temp_dir& dir, const std::string& args, const std::string& env = "") {
  const std::string command = "exec env " + env + " '" BENCHMARK_REPORT "' " + args + " >'" +
                              dir.file("stdout") + "' 2>'" + dir.file("stderr") + "' </dev/null";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits until the fake has been started n times.
bool wait_for_starts(const std::string& count_path, int n) {
  for (int k = 0; k < 300; ++k) {
    std::ifstream in(count_path);
    int count = 0;
    if (in >> count && count >= n) return true;
    usleep(50000);
  }
  return false;
}

TEST(report_command, a_stopped_report_keeps_its_finished_runs_and_says_where) {
  temp_dir dir;
  const std::string count = script(dir, {"console 100 200 300", "hang"}) + ".count";
  const pid_t pid = start_report(dir, "--runs 3 --only console " + fake_programs + " --json '" +
                                          dir.file("r.json") + "'");
  ASSERT_TRUE(wait_for_starts(count, 2));
  usleep(300000);  // the second run is under way
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  const std::string err = read_text(dir.file("stderr"));
  EXPECT_NE(err.find("the 1 finished run(s) are in " + dir.file("r.json")), std::string::npos) << err;
  // Standard output, all a CI log may keep: the finished runs' figures and where the files are.
  const std::string out = read_text(dir.file("stdout"));
  EXPECT_NE(out.find("Incomplete: stopped by signal 2"), std::string::npos) << out;
  EXPECT_NE(out.find("console_benchmark"), std::string::npos) << out;
  EXPECT_NE(out.find("Files (incomplete):\n  " + dir.file("r.json") + "\n"), std::string::npos) << out;
  const json j = json::parse(read_text(dir.file("r.json")));
  EXPECT_EQ(j.at("complete"), false);
  EXPECT_NE(j.at("stopped").get<std::string>().find("signal 2"), std::string::npos);
  ASSERT_EQ(j.at("runs").size(), 1u);
  EXPECT_EQ(j.at("figures")[0].at("values"), json({100}));
  // A file that says it is incomplete still reads as a result.
  EXPECT_FALSE(report::read_result_file(dir.file("r.json")).complete);
}

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  FILE* p = popen(("ps -o pid= --ppid " + std::to_string(pid)).c_str(), "r");
  int child;
  while (p && fscanf(p, "%d", &child) == 1) out.push_back(child);
  if (p) pclose(p);
  return out;
}

std::string command_of(pid_t pid) {
  return read_text("/proc/" + std::to_string(pid) + "/comm");
}

TEST(report_command, the_private_x_server_ends_with_a_killed_report) {
  temp_dir dir;
  const std::string count = script(dir, {"hang"}) + ".count";
  const pid_t pid = start_report(dir, "--runs 1 --only drawing " + fake_programs + " --json '" +
                                          dir.file("r.json") + "'", "-u DISPLAY");
  ASSERT_TRUE(wait_for_starts(count, 1));
  pid_t xvfb = 0;
  for (pid_t child : children_of(pid))
    if (command_of(child).rfind("Xvfb", 0) == 0) xvfb = child;
  ASSERT_GT(xvfb, 0) << read_text(dir.file("stderr"));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool gone = false;
  for (int k = 0; k < 100 && !gone; ++k) {
    // Gone, or a zombie waiting for a parent that will reap it.
    const std::string stat = read_text("/proc/" + std::to_string(xvfb) + "/stat");
    gone = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!gone) usleep(50000);
  }
  EXPECT_TRUE(gone);
  // The result file was begun before the run, so even this leaves a file that says so.
  EXPECT_EQ(json::parse(read_text(dir.file("r.json"))).at("complete"), false);
}

TEST(report_command, warm_up_runs_are_not_counted_and_a_run_has_its_time_limit) {
  temp_dir dir;
  script(dir, {"console 999 999 999", "console 1 2 3", "hang"});
  const outcome o = run_report(dir, "--warmup 1 --runs 2 --timeout 1 --only console " +
                                        fake_programs + " --json '" + dir.file("r.json") + "'");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("warm-up run 1 of 1"), std::string::npos) << o.err;
  const json j = json::parse(read_text(dir.file("r.json")));
  EXPECT_EQ(j.at("warmup_runs"), 1);
  ASSERT_EQ(j.at("runs").size(), 2u);
  EXPECT_EQ(j.at("runs")[0].at("run"), 1);
  EXPECT_EQ(j.at("figures")[0].at("values"), json({1}));
  EXPECT_EQ(j.at("runs")[1].at("error"), "no closing line after 1 s");
}

TEST(report_files, compare_gives_verdicts_and_fails_on_request) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990, 1005, 995},
                                    {500, 505, 495, 502, 498});
  // test_1 20 % slower, test_2 the same within its noise.
  const std::string b = result_file(dir, "b.json", "", {1200, 1212, 1188, 1206, 1194},
                                    {501, 497, 503, 499, 500});
  const outcome o = run_report(dir, "--compare '" + a + "' '" + b + "' --html '" +
                                        dir.file("c.html") + "' --plot '" + dir.file("c.svg") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("drawing_benchmark  test_1  ms        1000       5      1200       5  -20.0 %"),
            std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  worse\n"), std::string::npos);
  EXPECT_NE(o.out.find("  within noise\n"), std::string::npos);
  EXPECT_NE(o.out.find("Warnings of A"), std::string::npos);
  EXPECT_NE(o.out.find("nothing recorded differs"), std::string::npos);
  // The verdict as a word, coloured on the page; the files named by what they hold.
  EXPECT_NE(read_text(dir.file("c.html")).find("<td class=\"worse\">worse</td>"), std::string::npos);
  EXPECT_NE(read_text(dir.file("c.html")).find("<td class=\"within-noise\">within noise</td>"),
            std::string::npos);
  EXPECT_NE(o.out.find("A = bench-host 01234567 (a.json)"), std::string::npos) << o.out;
  const std::string labelled = result_file(dir, "l.json", "Vantor on laptop", {1000, 1010}, {500, 505});
  const outcome named = run_report(dir, "--compare '" + labelled + "' '" + b + "'");
  EXPECT_NE(named.out.find("A = Vantor on laptop (bench-host"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("B = bench-host 01234567 (bench-host"), std::string::npos) << named.out;
  EXPECT_NE(read_text(dir.file("c.svg")).find("test_1: worse"), std::string::npos);

  const outcome strict = run_report(dir, "--compare '" + a + "' '" + b + "' --fail-if-worse 10");
  EXPECT_EQ(strict.status, 3) << strict.err;
  EXPECT_NE(strict.err.find("test_1 -20.0 %"), std::string::npos) << strict.err;
  EXPECT_EQ(run_report(dir, "--compare '" + a + "' '" + b + "' --fail-if-worse 25").status, 0);
  // A threshold above the change makes it noise.
  const outcome loose = run_report(dir, "--compare '" + a + "' '" + b + "' --noise-threshold 30");
  EXPECT_EQ(loose.out.find("  worse\n"), std::string::npos) << loose.out;

  // Two runs each can show no difference: the report says so instead of marking one.
  const std::string c = result_file(dir, "c.json", "", {1000, 1010}, {500, 505});
  const std::string d = result_file(dir, "d.json", "", {1200, 1212}, {600, 605});
  const outcome few = run_report(dir, "--compare '" + c + "' '" + d + "' --fail-if-worse 1");
  EXPECT_EQ(few.status, 4);
  EXPECT_NE(few.out.find("  too few runs\n"), std::string::npos) << few.out;
  EXPECT_EQ(few.out.find("  worse\n"), std::string::npos) << few.out;
  EXPECT_NE(few.err.find("2 figure(s) could not be judged"), std::string::npos) << few.err;
}

// A Linux result beside a Windows one: the drawing program's clocks step unlike each other,
// and the table and the comparison say so in every format; a file of an earlier report,
// without clocks, is read and warned of nowhere.
TEST(report_files, compare_and_table_warn_of_figures_from_different_clocks) {
  temp_dir dir;
  auto with_clock = [&](const std::string& name, std::optional<double> step) {
    json j = report::to_json(fixture_result());
    json& program = j.at("environment").at("programs")[0];
    if (step) {
      program["clock"] = report::clock_since_system_start;
      program["clock_step_ms"] = *step;
    } else {
      program.erase("clock");
      program.erase("clock_step_ms");
    }
    write_text(dir.file(name), j.dump());
    return "'" + dir.file(name) + "'";
  };
  const std::string linux_file = with_clock("linux.json", 4);
  const std::string windows_file = with_clock("windows.json", 15.625);
  const std::string old_file = with_clock("old.json", std::nullopt);
  const std::string says =
      "drawing_benchmark times with clocks of different steps (time since the system started, in "
      "steps of 4 ms in ";

  const outcome compared = run_report(dir, "--compare " + linux_file + " " + windows_file +
                                               " --markdown '" + dir.file("c.md") + "'");
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_NE(compared.out.find("Warnings of the comparison:\n  ! " + says + "A; time since the "
                              "system started, in steps of 15.625 ms in B)"),
            std::string::npos) << compared.out;
  EXPECT_NE(read_text(dir.file("c.md")).find(says), std::string::npos);

  const outcome table = run_report(dir, "--table " + old_file + " " + linux_file + " " +
                                            windows_file + " --html '" + dir.file("t.html") + "'");
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("Warnings of the table:"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(says + "bench-host 01234567 (linux.json); time since the system "
                                  "started, in steps of 15.625 ms in bench-host 01234567 "
                                  "(windows.json))"),
            std::string::npos) << table.out;
  EXPECT_NE(read_text(dir.file("t.html")).find(says), std::string::npos);

  // One clock, or one file whose clock is unknown: nothing to warn of.
  const std::string other_linux_file = with_clock("other-linux.json", 4);
  for (const std::string& other : {other_linux_file, old_file}) {
    const outcome same = run_report(dir, "--compare " + linux_file + " " + other);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.find("Warnings of the comparison"), std::string::npos) << same.out;
  }
}

// Results of one name are each told apart, by their files' names, or by their paths where
// those agree too; none keeps the bare name another one has.
TEST(report_files, results_named_alike_are_each_told_apart_by_their_files) {
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("old").c_str(), 0700), 0);
  const std::string a = result_file(dir, "a.json", "laptop", {1000, 1010, 990}, {500, 505, 495});
  const std::string b = result_file(dir, "b.json", "laptop", {2000, 2020, 1980}, {700, 705, 695});
  const std::string c = result_file(dir, "c.json", "laptop", {900, 910, 890}, {400, 405, 395});
  const std::string old_a =
      result_file(dir, "old/a.json", "laptop", {1100, 1110, 1090}, {550, 555, 545});
  const std::string d = result_file(dir, "d.json", "desk", {800, 810, 790}, {300, 305, 295});

  const outcome three = run_report(dir, "--table '" + a + "' '" + b + "' '" + c + "' '" + d + "'");
  EXPECT_EQ(three.status, 0) << three.err;
  for (const char* name : {"laptop (a.json)", "laptop (b.json)", "laptop (c.json)"})
    EXPECT_NE(three.out.find(name), std::string::npos) << name << "\n" << three.out;
  EXPECT_NE(three.out.find("desk"), std::string::npos) << three.out;
  EXPECT_EQ(three.out.find("desk ("), std::string::npos) << three.out;

  for (const std::string& command : {"--table '" + a + "' '" + old_a + "'",
                                     "--compare '" + a + "' '" + old_a + "'"}) {
    const outcome same_file_name = run_report(dir, command);
    EXPECT_EQ(same_file_name.status, 0) << same_file_name.err;
    EXPECT_NE(same_file_name.out.find("laptop (" + a + ")"), std::string::npos)
        << command << "\n" << same_file_name.out;
    EXPECT_NE(same_file_name.out.find("laptop (" + old_a + ")"), std::string::npos)
        << command << "\n" << same_file_name.out;
  }
}

// A label is read from a file someone else may have made: its control characters reach the
// terminal as U+FFFD, one for one, never as a command to it.
TEST(report_files, control_characters_of_a_label_never_reach_the_terminal) {
  temp_dir dir;
  const std::string label = "evil\x1b]0;owned\x07\x1b[2J\t\x7f\xc2\x9b" "6n";
  const std::string a = result_file(dir, "a.json", label, {1000, 1010, 990}, {500, 505, 495});
  const std::string b = result_file(dir, "b.json", "plain", {900, 910, 890}, {400, 405, 395});
  const std::string shown = "evil\uFFFD]0;owned\uFFFD\uFFFD[2J\uFFFD\uFFFD\uFFFD" "6n";
  for (const std::string& command :
       {"--compare '" + a + "' '" + b + "'", "--table '" + a + "' '" + b + "'",
        "--table '" + a + "' '" + b + "' --baseline nobody"}) {
    const outcome o = run_report(dir, command);
    for (const std::string& stream : {o.out, o.err}) {
      for (const char control : {'\x1b', '\x07', '\t', '\x7f'})
        EXPECT_EQ(stream.find(control), std::string::npos) << command << "\n" << stream;
      EXPECT_EQ(stream.find("\xc2\x9b"), std::string::npos) << command << "\n" << stream;
    }
    EXPECT_NE((o.out + o.err).find(shown), std::string::npos) << command << "\n" << o.out << o.err;
  }
}

TEST(report_files, table_from_and_plot_set_files_side_by_side) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "C++ on laptop", {1000, 1010, 990}, {500, 505, 495});
  const std::string b = result_file(dir, "b.json", "Vantor on laptop", {2000, 2020, 1980}, {700, 705, 695});
  const std::string c = result_file(dir, "c.json", "", {900, 910, 890}, {400, 405, 395});
  const outcome o = run_report(dir, "--table '" + a + "' '" + b + "' '" + c + "' --markdown '" +
                                        dir.file("t.md") + "' --csv '" + dir.file("t.csv") +
                                        "' --html '" + dir.file("t.html") + "' --plot '" +
                                        dir.file("t.png") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  // Columns named by label, else by host and commit.
  EXPECT_NE(o.out.find("C++ on laptop"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("bench-host 01234567"), std::string::npos) << o.out;
  // Each value with its ratio to the first column, its interval and runs; what each ran on.
  EXPECT_NE(read_text(dir.file("t.md")).find("| test_1 (drawing_benchmark, ms, lower is better) | "
                                              "1000 [990 \u2013 1010] n=3 | "
                                              "2000 (2.00\u00d7 slower) [1980 \u2013 2020] n=3 | "
                                              "900 (1.11\u00d7 faster) [890 \u2013 910] n=3 |"),
            std::string::npos) << read_text(dir.file("t.md"));
  EXPECT_NE(read_text(dir.file("t.md")).find("| environment (host; processor; system; build) | "
                                              "bench-host Test CPU @ 3.00GHz; commit 01234567;"),
            std::string::npos) << read_text(dir.file("t.md"));
  EXPECT_NE(read_text(dir.file("t.html")).find("<th class=\"num\">C++ on laptop (baseline)</th>"),
            std::string::npos);
  // Another baseline: the ratios turn round; a label no column has is refused.
  const outcome other = run_report(dir, "--table '" + a + "' '" + b + "' --baseline 'Vantor on laptop'");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.out.find("1000 (2.00\u00d7 faster)"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("Vantor on laptop (baseline)"), std::string::npos) << other.out;
  const outcome unknown = run_report(dir, "--table '" + a + "' '" + b + "' --baseline Rust");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--baseline Rust names no column; the columns are: C++ on laptop, "
                             "Vantor on laptop"), std::string::npos) << unknown.err;
  EXPECT_NE(read_text(dir.file("t.csv")).find("\"1000 [990, 1010] n=3\""), std::string::npos);
  const std::string png = read_text(dir.file("t.png"));
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Twice the chart's 760 px: sharp on a high-density screen.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ((unsigned(uint8_t(png[16])) << 24 | unsigned(uint8_t(png[17])) << 16 |
             unsigned(uint8_t(png[18])) << 8 | unsigned(uint8_t(png[19]))),
            1520u);

  // One file drawn again, as SVG; without the rasteriser a PNG is refused with the reason.
  const outcome from = run_report(dir, "--plot '" + dir.file("a.svg") + "' --from '" + a + "'");
  EXPECT_EQ(from.status, 0) << from.err;
  EXPECT_NE(read_text(dir.file("a.svg")).find("C++ on laptop"), std::string::npos);
  const outcome no_png = run_report(dir, "--plot '" + dir.file("a.png") + "' --from '" + a + "'",
                                    "PATH=/nonexistent");
  EXPECT_EQ(no_png.status, 1);
  EXPECT_NE(no_png.err.find("rsvg-convert is not installed"), std::string::npos) << no_png.err;
}

TEST(report_files, bad_result_files_get_a_message_and_status_2) {
  temp_dir dir;
  report::result r = fixture_result();
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(r));
  json other = report::to_json(r);
  other["version"] = 3;
  write_text(dir.file("v3.json"), other.dump());
  write_text(dir.file("text.json"), "median 100 ms\n");
  json misspelt = report::to_json(r);
  misspelt["figures"][0]["better"] = "hgher";
  write_text(dir.file("hgher.json"), misspelt.dump());
  struct row {
    std::string file, says;
  };
  const row rows[] = {
      {"text.json", "not JSON"},
      {"v3.json", "version 3; this report reads versions 1 and 2"},
      {"hgher.json", "figure drawing_benchmark.test_1: field \"better\" is \"hgher\""},
      {"missing.json", "cannot be read"},
  };
  for (const row& bad : rows) {
    for (const std::string& args :
         {"--compare '" + dir.file(bad.file) + "' '" + good + "'",
          "--compare '" + good + "' '" + dir.file(bad.file) + "'",
          "--table '" + good + "' '" + dir.file(bad.file) + "'",
          "--from '" + dir.file(bad.file) + "'"}) {
      SCOPED_TRACE(args);
      const outcome o = run_report(dir, args);
      EXPECT_EQ(o.status, 2);
      EXPECT_NE(o.err.find(dir.file(bad.file) + ": "), std::string::npos) << o.err;
      EXPECT_NE(o.err.find(bad.says), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
}

TEST(report_files, bad_options_and_options_that_would_do_nothing_get_status_2) {
  temp_dir dir;
  for (const char* args :
       {"--runs 0", "--only both", "--compare one.json", "--no-such-option", "--timeout 0",
        "--compare a.json b.json --runs 5", "--table a.json --json x.json",
        "--from a.json --warmup 1", "--fail-if-worse 5", "--noise-threshold 3",
        "--compare a.json b.json --table c.json", "--from a.json --label x",
        "--compare a.json b.json --baseline x"}) {
    SCOPED_TRACE(args);
    const outcome o = run_report(dir, args);
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(o.err.empty());
  }
}

// --- a gate that can be trusted --------------------------------------------------------------

TEST(report_files, the_gate_never_passes_blind) {
  temp_dir dir;
  const std::string a5 = result_file(dir, "a5.json", "", {1000, 1010, 990, 1005, 995},
                                     {500, 505, 495, 502, 498});
  // test_1 20 % slower, test_2 within its noise.
  const std::string b5 = result_file(dir, "b5.json", "", {1200, 1212, 1188, 1206, 1194},
                                     {501, 497, 503, 499, 500});
  const std::string a3 = result_file(dir, "a3.json", "", {1000, 1010, 990}, {500, 505, 495});
  const std::string b3 = result_file(dir, "b3.json", "", {1200, 1212, 1188}, {501, 497, 503});
  // B showed no test_2 at all (every read of it failed).
  const std::string b5_same_no_2 = result_file(dir, "b5s.json", "", {1001, 1009, 991, 1004, 996}, {});
  const std::string b5_worse_no_2 = result_file(dir, "b5w.json", "", {1200, 1212, 1188, 1206, 1194}, {});
  struct row {
    std::string args;
    int status;
    std::vector<std::string> says;  // on standard error
  };
  auto pair = [](const std::string& x, const std::string& y) {
    return "--compare '" + x + "' '" + y + "' ";
  };
  const row rows[] = {
      // 3 runs against 3, the default, allow no verdict however far apart.
      {pair(a3, b3) + "--fail-if-worse 5", 4,
       {"could not judge drawing_benchmark test_1 (ms): too few runs for any verdict: 3 against "
        "3 can reach no p below 0.100",
        "1 figure(s) could not be judged; --allow-unjudged accepts that"}},
      {pair(a3, b3) + "--fail-if-worse 5 --allow-unjudged", 0, {"could not judge"}},
      {pair(a5, b5_same_no_2) + "--fail-if-worse 5", 4,
       {"could not judge drawing_benchmark test_2 (ms): only in A: ",
        "(b5s.json) has no value of it"}},
      {pair(b5_same_no_2, a5) + "--fail-if-worse 5", 4,
       {"test_2 (ms): only in B: ", "(b5s.json) has no value of it"}},
      // A figure worse beyond the limit fails as worse, with its unit and both medians.
      {pair(a5, b5) + "--fail-if-worse 5", 3,
       {"worse by more than 5 %: drawing_benchmark test_1 -20.0 % (1000 ms against 1200 ms)"}},
      {pair(a5, b5_worse_no_2) + "--fail-if-worse 5", 3,
       {"test_1 -20.0 % (1000 ms against 1200 ms)", "could not judge drawing_benchmark test_2"}},
      // Numbers that make every check false, or have no size, are refused.
      {pair(a5, b5) + "--fail-if-worse nan", 2, {"not a finite number: nan"}},
      {pair(a5, b5) + "--fail-if-worse 5 --noise-threshold nan", 2, {"not a finite number: nan"}},
      {pair(a5, b5) + "--fail-if-worse 5 --noise-threshold NaN", 2, {"not a finite number"}},
      {pair(a5, b5) + "--fail-if-worse inf", 2, {"--fail-if-worse"}},
      {pair(a5, b5) + "--fail-if-worse 5 --noise-threshold infinity", 2, {"--noise-threshold"}},
      {pair(a5, b5) + "--allow-unjudged", 2, {"--allow-unjudged requires --fail-if-worse"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const outcome o = run_report(dir, r.args);
    EXPECT_EQ(o.status, r.status) << o.err;
    for (const std::string& says : r.says) EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
  }
}

TEST(report_files, verdicts_are_made_at_the_screens_resolution_and_from_the_ties) {
  temp_dir dir;
  std::vector<int64_t> apart_a, apart_b;
  for (int k = 0; k < 30; ++k) {
    apart_a.push_back(1000 + k);
    apart_b.push_back(1200 + k);
  }
  struct row {
    const char* what;
    std::vector<int64_t> a, b;
    std::string threshold;
    int status;
    std::string line;  // of the comparison table on standard output
  };
  const row rows[] = {
      // One unit is what the screen resolves: never a change, however many runs agree.
      {"one unit", {31, 31, 31, 31, 31}, {32, 32, 31, 32, 32}, "3", 0,
       "-3.2 %    -3.2 %      0.0 %  0.048  within noise"},
      {"two units", {31, 31, 31, 31, 31}, {33, 33, 33, 33, 33}, "3", 3, "-6.5 %"},
      // Ties let 3 runs against 4 reach p = 1/35: enough for a verdict.
      {"ties", {100, 100, 100}, {120, 120, 120, 130}, "5", 3, "0.029  worse"},
      {"no ties", {100, 101, 102}, {120, 121, 122, 130}, "5", 4, "0.057  too few runs"},
      {"far apart", apart_a, apart_b, "5", 3, "< 0.001  worse"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string a = result_file(dir, "a.json", "", r.a, {});
    const std::string b = result_file(dir, "b.json", "", r.b, {});
    const outcome o =
        run_report(dir, "--compare '" + a + "' '" + b + "' --fail-if-worse " + r.threshold);
    EXPECT_EQ(o.status, r.status) << o.err << o.out;
    EXPECT_NE(o.out.find(r.line), std::string::npos) << o.out;
  }
  // The note says the same least run counts as the code.
  const std::string a = result_file(dir, "a.json", "", {31, 31, 31, 31, 31}, {});
  const std::string b = result_file(dir, "b.json", "", {32, 32, 31, 32, 32}, {});
  const std::string note = run_report(dir, "--compare '" + a + "' '" + b + "'").out;
  EXPECT_NE(note.find("within noise\n"), std::string::npos) << note;
  EXPECT_NE(note.find("at least 4 runs of each, more when runs tie"), std::string::npos) << note;
  EXPECT_EQ(note.find("use 5 runs"), std::string::npos) << note;
}

// --- inputs, links and devices -----------------------------------------------------------------

TEST(report_files, no_input_is_ever_written_over) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990, 1005, 995}, {});
  const std::string b = result_file(dir, "b.json", "", {1200, 1212, 1188, 1206, 1194}, {});
  symlink(b.c_str(), dir.file("link-to-b.json").c_str());
  link(a.c_str(), dir.file("hard-a.json").c_str());
  const std::string program = dir.file("program");
  write_text(program, read_text(fake));
  chmod(program.c_str(), 0755);
  symlink(program.c_str(), dir.file("link-to-program").c_str());
  const std::string count = script(dir, {"console 1 2 3"}) + ".count";
  struct row {
    std::string args, input;
  };
  const row rows[] = {
      {"--from '" + a + "' --markdown '" + a + "'", a},
      {"--compare '" + a + "' '" + b + "' --html '" + a + "'", a},
      {"--compare '" + a + "' '" + b + "' --csv '" + dir.file("link-to-b.json") + "'", b},
      {"--table '" + a + "' '" + b + "' --markdown '" + dir.file("hard-a.json") + "'", a},
      {"--table '" + a + "' '" + b + "' --html '" + dir.path() + "/./b.json'", b},
      // The program a report runs is an input too.
      {"--runs 1 --only console --console-program '" + program + "' --json '" + program + "'",
       program},
      {"--runs 1 --only console --console-program '" + program + "' --markdown '" +
           dir.file("link-to-program") + "'",
       program},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const std::string before = read_text(r.input);
    const outcome o = run_report(dir, r.args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("is an input of this command"), std::string::npos) << o.err;
    EXPECT_EQ(read_text(r.input), before);
    struct stat st;
    EXPECT_NE(stat(count.c_str(), &st), 0) << "a program was started";
  }
}

TEST(report_files, links_stay_links_and_devices_and_pipes_are_written_into) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990}, {500, 505, 495});
  const std::string csv_head = "program,figure,unit,better,runs,median";

  // A link to a file: the file it names gets the text, the link stays.
  std::filesystem::create_directory(dir.file("real"));
  write_text(dir.file("real/report.md"), "old\n");
  symlink("real/report.md", dir.file("report.md").c_str());
  const outcome linked = run_report(dir, "--from '" + a + "' --markdown '" + dir.file("report.md") + "'");
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("report.md")));
  EXPECT_EQ(read_text(dir.file("real/report.md")).rfind("# Performance figures", 0), 0u);
  EXPECT_FALSE(holds_part_file(dir.file("real")));

  // Standard output by its descriptor: the CSV follows the text, which stays.
  const outcome out = run_report(dir, "--from '" + a + "' --csv /dev/fd/1");
  EXPECT_EQ(out.status, 0) << out.err;
  const size_t text_at = out.out.find("Figures:"), csv_at = out.out.find(csv_head);
  EXPECT_NE(text_at, std::string::npos) << out.out;
  EXPECT_NE(csv_at, std::string::npos) << out.out;
  EXPECT_LT(text_at, csv_at);

  // A pipe: its reader gets the CSV, and it is still a pipe.
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string got = dir.file("got.csv");
  const pid_t reader = fork();
  if (reader == 0) {
    execl("/bin/sh", "sh", "-c", ("exec cat '" + fifo + "' >'" + got + "'").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const outcome piped = run_report(dir, "--from '" + a + "' --csv '" + fifo + "'");
  if (piped.status != 0) {  // the reader would wait for ever
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) close(w);
  }
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(read_text(got).rfind(csv_head, 0), 0u) << read_text(got);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device of the test's own (the system's /dev/null is left alone): still a device.
  const std::string null_device = dir.file("null");
  if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const outcome nulled = run_report(dir, "--from '" + a + "' --csv '" + null_device + "'");
    EXPECT_EQ(nulled.status, 0) << nulled.err;
    ASSERT_EQ(lstat(null_device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(report_files, a_chart_the_converter_cannot_finish_leaves_the_old_one_whole) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990}, {500, 505, 495});
  // A converter that writes straight into the file it is given and fails halfway, as older
  // rsvg-convert builds do on a full disk.
  std::filesystem::create_directory(dir.file("bin"));
  write_text(dir.file("bin/rsvg-convert"),
             "#!/bin/sh\n"
             "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n"
             "printf '\\211PNG cut off' >\"$out\"\n"
             "echo 'No space left on device' >&2\n"
             "exit 1\n");
  chmod(dir.file("bin/rsvg-convert").c_str(), 0755);
  struct row {
    const char* what;
    std::string env;
  };
  const row rows[] = {
      {"converter cut off", "PATH='" + dir.file("bin") + "':\"$PATH\""},
      // The real converter with too little room for the PNG (and enough for the rest).
      {"out of room", "ulimit -f 24;"},
  };
  const std::string old_png = read_text(a);  // any content will do
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_text(dir.file("x.png"), old_png);
    const outcome o = run_report(dir, "--from '" + a + "' --plot '" + dir.file("x.png") + "'", r.env);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("rsvg-convert failed; no chart written to " + dir.file("x.png")),
              std::string::npos) << o.err;
    EXPECT_EQ(read_text(dir.file("x.png")), old_png);
    EXPECT_FALSE(holds_part_file(dir.path()));
  }
  // With a converter that works, the chart is replaced whole.
  const outcome ok = run_report(dir, "--from '" + a + "' --plot '" + dir.file("x.png") + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_text(dir.file("x.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(report_command, the_file_written_first_is_private_to_the_report) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990}, {500, 505, 495});
  const std::string program = dir.file("prog.part");
  write_text(program, read_text(fake));
  chmod(program.c_str(), 0755);
  write_text(dir.file("victim"), "someone else's\n");
  script(dir, {"console 1 2 3"});
  struct row {
    const char* what;
    std::function<void()> plant;
    std::string args;
    std::string kept;  // a file that must keep its text
  };
  const row rows[] = {
      {"an input named as the old temporary file",
       [&] { write_text(dir.file("out.md.part"), read_text(a)); },
       "--from '" + dir.file("out.md.part") + "' --markdown '" + dir.file("out.md") + "'",
       dir.file("out.md.part")},
      {"the program run named so",
       [] {},
       "--runs 1 --only console --console-program '" + program + "' --json '" +
           dir.file("prog") + "'",
       program},
      {"a link planted at that name",
       [&] { symlink(dir.file("victim").c_str(), dir.file("out.html.part").c_str()); },
       "--from '" + a + "' --html '" + dir.file("out.html") + "'", dir.file("victim")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    r.plant();
    const std::string before = read_text(r.kept);
    const outcome o = run_report(dir, r.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(read_text(r.kept) == before) << r.kept << " was written over";
  }
  EXPECT_EQ(read_text(dir.file("out.md")).rfind("# Performance figures", 0), 0u);
  EXPECT_EQ(read_text(dir.file("out.html")).rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(json::parse(read_text(dir.file("prog"))).at("runs").size(), 1u);
  // Only what was planted ends in .part.
  std::vector<std::string> parts;
  for (const std::string& name : folder_names(dir.path()))
    if (name.find(".part") != std::string::npos) parts.push_back(name);
  EXPECT_EQ(parts, (std::vector<std::string>{"out.html.part", "out.md.part", "prog.part"}));
}

TEST(report_files, a_replaced_file_keeps_its_mode_and_a_new_one_gets_the_umask) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990}, {500, 505, 495});
  struct row {
    const char* what;
    int mode;      // of the file there before, 0 for none
    int expected;  // with umask 022
  };
  const row rows[] = {{"private", 0600, 0600}, {"shared", 0664, 0664}, {"odd", 0640, 0640},
                      {"none there", 0, 0644}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir.file(std::string(r.what) + ".md");
    if (r.mode != 0) {
      write_text(path, "old\n");
      chmod(path.c_str(), mode_t(r.mode));
    }
    const outcome o = run_report(dir, "--from '" + a + "' --markdown '" + path + "'", "umask 022;");
    ASSERT_EQ(o.status, 0) << o.err;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 07777), r.expected);
    EXPECT_EQ(read_text(path).rfind("# Performance figures", 0), 0u);
  }
}

std::string large_result_file(const temp_dir& dir, const std::string& name,
                              const std::string& label) {
  const std::string path = dir.file(name);
  write_text(path, report::result_file_text(large_result(label)));
  return path;
}

TEST(report_files, two_reports_writing_one_file_each_leave_a_whole_file) {
  temp_dir dir;
  const std::string first = large_result_file(dir, "first.json", "first");
  const std::string second = large_result_file(dir, "second.json", "second");
  std::filesystem::create_directory(dir.file("out"));
  const std::string page = dir.file("out/page.html");
  // Each page alone, to know them whole.
  ASSERT_EQ(run_report(dir, "--from '" + first + "' --html '" + dir.file("first.html") + "'").status, 0);
  ASSERT_EQ(run_report(dir, "--from '" + second + "' --html '" + dir.file("second.html") + "'").status, 0);
  const std::string first_page = read_text(dir.file("first.html"));
  const std::string second_page = read_text(dir.file("second.html"));
  ASSERT_GT(first_page.size(), 1000000u);

  // The first writer is held while a private file of its own is in the folder, the second
  // writes the same page from start to end, then the first goes on: each replaces the page
  // whole, and the last rename wins.
  const pid_t slow = fork();
  if (slow == 0) {
    const std::string command = "exec '" BENCHMARK_REPORT "' --from '" + first + "' --html '" +
                                page + "' 2>'" + dir.file("slow.err") + "'";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool held = false, ended = false;
  while (!held && !ended) {
    int st = 0;
    if (holds_part_file(dir.file("out"))) {
      kill(slow, SIGSTOP);
      waitpid(slow, &st, WUNTRACED);
      held = WIFSTOPPED(st);
      ended = !held;  // it ended before the stop
    } else if (waitpid(slow, &st, WNOHANG) == slow) {
      ended = true;  // done before it could be held: the second writer still checks its own file
    } else {
      usleep(200);
    }
  }
  const outcome fast = run_report(dir, "--from '" + second + "' --html '" + page + "'");
  if (held) {
    int status = 0;
    kill(slow, SIGCONT);
    waitpid(slow, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir.file("slow.err"));
    EXPECT_NE(read_text(dir.file("slow.err")).find("report: wrote " + page), std::string::npos);
  }
  EXPECT_EQ(fast.status, 0) << fast.err;
  EXPECT_NE(fast.err.find("report: wrote " + page), std::string::npos) << fast.err;
  // One report's whole page; which one depends on where the first was held (its check of the
  // folder also makes a private file for a moment).
  const std::string got = read_text(page);
  EXPECT_TRUE(got == first_page || got == second_page)
      << "a page of " << got.size() << " bytes, not one report's whole";
  EXPECT_FALSE(holds_part_file(dir.file("out")));
}

// A folder of a few kilobytes: a small file fits, a page does not. The folder is a tmpfs of
// its own in a private mount namespace, so the test needs no privileges where the system
// lets a user have one.
struct small_folder_run {
  bool possible;
  outcome o;
  std::string listing;  // what the folder held afterwards, one name and size a line
  std::string page;     // the page's text afterwards
};

small_folder_run run_in_small_folder(const temp_dir& dir, const std::string& command) {
  const std::string folder = dir.file("small");
  std::filesystem::create_directories(folder);
  const std::string inside =
      "mount -t tmpfs -o size=16k tmpfs '" + folder + "' || exit 100; cd '" + folder + "';"
      "printf 'old page\\n' >page.html; "
      "(" + command + "); rc=$?; "
      "for f in *; do echo \"$f $(wc -c <\"$f\")\"; done >'" + dir.file("listing") + "'; "
      "cat page.html >'" + dir.file("page-after") + "'; exit $rc";
  write_text(dir.file("inside.sh"), inside);
  const std::string out = dir.file("stdout"), err = dir.file("stderr");
  const int st = std::system(("unshare -rm sh '" + dir.file("inside.sh") + "' >'" + out +
                              "' 2>'" + err + "' </dev/null").c_str());
  small_folder_run r;
  r.o = {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_text(out), read_text(err)};
  r.possible = r.o.status != 100 && !(WIFEXITED(st) && WEXITSTATUS(st) == 1 &&
                                      r.o.err.rfind("unshare:", 0) == 0);
  r.listing = read_text(dir.file("listing"));
  r.page = read_text(dir.file("page-after"));
  return r;
}

// Standard output sent where it cannot be written (a full disk, here /dev/full): the text is
// lost, so the command fails and says so, whatever it was.
TEST(report_files, printed_text_that_cannot_be_written_is_a_failure) {
  temp_dir dir;
  const std::string a = result_file(dir, "a.json", "", {1000, 1010, 990, 1005, 995}, {});
  const std::string b = result_file(dir, "b.json", "", {1200, 1212, 1188, 1206, 1194}, {});
  struct row {
    std::string args;
    int status;  // with standard output written
  };
  const row rows[] = {
      {"--from '" + a + "'", 0},
      {"--table '" + a + "' '" + b + "'", 0},
      {"--compare '" + a + "' '" + b + "'", 0},
      {"--help", 0},
      // A failed gate keeps its own status.
      {"--compare '" + a + "' '" + b + "' --fail-if-worse 5", 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const outcome written = run_report(dir, r.args);
    EXPECT_EQ(written.status, r.status) << written.err;
    const std::string err = dir.file("full.err");
    const int st = std::system(("'" BENCHMARK_REPORT "' " + r.args + " >/dev/full 2>'" + err +
                                "' </dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), r.status == 0 ? 1 : r.status) << read_text(err);
    EXPECT_NE(read_text(err).find("report: standard output could not be written"),
              std::string::npos) << read_text(err);
  }
}

TEST(report_files, a_full_disk_is_a_failure_and_the_old_file_stays_whole) {
  temp_dir dir;
  const std::string big = large_result_file(dir, "big.json", "big");
  const small_folder_run r = run_in_small_folder(
      dir, "'" BENCHMARK_REPORT "' --from '" + big + "' --html page.html --csv figures.csv");
  if (!r.possible) GTEST_SKIP() << "no private mount namespace here: " << r.o.err;
  EXPECT_EQ(r.o.status, 1) << r.o.err;
  EXPECT_NE(r.o.err.find("report: page.html: No space left on device"), std::string::npos) << r.o.err;
  EXPECT_EQ(r.o.err.find("wrote page.html"), std::string::npos) << r.o.err;
  EXPECT_NE(r.o.err.find("report: wrote figures.csv"), std::string::npos) << r.o.err;
  EXPECT_EQ(r.page, "old page\n");
  EXPECT_EQ(r.listing.find(".part"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("figures.csv "), std::string::npos) << r.listing;
}

// --- result files that would crash the report or lie to it ------------------------------------

TEST(report_files, result_files_that_would_crash_or_mislead_get_status_2) {
  temp_dir dir;
  report::result r = fixture_result();
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(r));
  auto variant = [&](const std::string& name, const std::function<void(json&)>& change) {
    json j = report::to_json(r);
    change(j);
    write_text(dir.file(name), j.dump(1));
  };
  std::filesystem::create_directory(dir.file("folder.json"));
  // A number beyond any double, where a value belongs.
  variant("huge.json", [](json& j) { j["figures"][0]["values"][1] = 31415926; });
  {
    std::string text = read_text(dir.file("huge.json"));
    text.replace(text.find("31415926"), 8, "1e999");
    write_text(dir.file("huge.json"), text);
  }
  variant("u64.json", [](json& j) { j["figures"][0]["values"][0] = uint64_t(18446744073709551615u); });
  variant("other-value.json", [](json& j) { j["figures"][0]["values"][2] = 2231; });
  variant("run-missing.json", [](json& j) { j["runs"].erase(1); });
  variant("run-extra.json", [](json& j) { j["runs"][3]["figures"]["test_3"] = 7; });
  variant("too-many.json", [](json& j) {
    j["figures"][0]["values"] = std::vector<int64_t>(1001, 2211);
    j.erase("runs");
  });
  variant("too-many-runs.json", [](json& j) {
    json run = j["runs"][3];
    run["figures"] = json::object();
    for (int k = 0; k < 1001; ++k) j["runs"].push_back(run);
  });
  // The system's reason: no permission for a user; a read error for root, who may read all.
  std::string unreadable = dir.file("locked.json"), unreadable_says = "Permission denied";
  write_text(unreadable, report::result_file_text(r));
  chmod(unreadable.c_str(), 0);
  if (geteuid() == 0) unreadable = "/proc/self/mem", unreadable_says = "Input/output error";
  struct row {
    std::string file, says;
  };
  const row rows[] = {
      {dir.file("folder.json"), "is a folder, not a result file"},
      {unreadable, "cannot be read: " + unreadable_says},
      {dir.file("huge.json"),
       "figure drawing_benchmark.test_1: field \"values[1]\" holds 1e999, a number out of range"},
      {dir.file("u64.json"),
       "figure drawing_benchmark.test_1: field \"values\" holds 18446744073709551615, beyond the "
       "largest whole number the report keeps (9223372036854775807)"},
      {dir.file("other-value.json"),
       "figure drawing_benchmark.test_1: field \"values\" holds 2231 as value 3, but run 3 "
       "showed 2230"},
      {dir.file("run-missing.json"),
       "figure drawing_benchmark.test_1: field \"values\" holds 3 value(s), but field \"runs\" "
       "shows it in 2"},
      {dir.file("run-extra.json"),
       "run 4 of drawing_benchmark: field \"figures.test_3\" holds 7, but field \"figures\" has "
       "no drawing_benchmark.test_3"},
      {dir.file("too-many.json"),
       "figure drawing_benchmark.test_1: field \"values\" holds 1001 values; the report reads "
       "at most 1000"},
      {dir.file("too-many-runs.json"),
       "field \"runs\" holds more than 1000 runs of drawing_benchmark"},
  };
  for (const row& bad : rows) {
    for (const std::string& args :
         {"--compare '" + bad.file + "' '" + good + "'", "--table '" + good + "' '" + bad.file + "'",
          "--from '" + bad.file + "'"}) {
      SCOPED_TRACE(args);
      const outcome o = run_report(dir, args);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_NE(o.err.find("report: " + bad.file + ": "), std::string::npos) << o.err;
      EXPECT_NE(o.err.find(bad.says), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
}

// --- Markdown a renderer reads as written ------------------------------------------------------

// The number of header cells of each table in a page, in order.
std::vector<int> header_cells(const std::string& html) {
  std::vector<int> out;
  for (size_t at = html.find("<thead>"); at != std::string::npos; at = html.find("<thead>", at + 1)) {
    const size_t end = html.find("</thead>", at);
    int cells = 0;
    for (size_t th = html.find("<th", at); th < end; th = html.find("<th", th + 1))
      cells += html.compare(th, 6, "<thead") != 0;
    out.push_back(cells);
  }
  return out;
}

TEST(report_command, markdown_with_hostile_labels_renders_as_written) {
  temp_dir dir;
  const std::string hostile = "lab\rel <script>alert(1)</script> | *x*\nnext # ";
  setenv("REPORT_TEST_LABEL", hostile.c_str(), 1);
  // A label given to a run: the heading.
  script(dir, {"console 100 200 300"});
  const outcome run = run_report(dir, "--runs 1 --only console " + fake_programs +
                                          " --label \"$REPORT_TEST_LABEL\" --json '" +
                                          dir.file("r.json") + "' --markdown '" + dir.file("r.md") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = gfm_html(dir.file("r.md"));
  ASSERT_FALSE(page.empty()) << "cmark-gfm gave nothing";
  EXPECT_NE(page.find("<h1>Performance figures: lab el &lt;script&gt;alert(1)&lt;/script&gt; | "
                      "*x* next #</h1>"),
            std::string::npos) << page;
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  // The figures and the environment: both tables, whole.
  EXPECT_EQ(header_cells(page), (std::vector<int>{12, 2})) << page;

  // Labels read from files: the side-by-side table's header and the comparison's captions.
  const std::string a = result_file(dir, "a.json", hostile, {1000, 1010, 990}, {500, 505, 495});
  const std::string b = result_file(dir, "b.json", "| B |\n|---|", {1001, 1011, 991}, {501, 506, 496});
  const outcome table = run_report(dir, "--table '" + a + "' '" + b + "' --markdown '" + dir.file("t.md") + "'");
  ASSERT_EQ(table.status, 0) << table.err;
  const std::string t = gfm_html(dir.file("t.md"));
  EXPECT_EQ(header_cells(t), (std::vector<int>{3})) << t;  // the figure, then one per file
  EXPECT_NE(t.find("<th align=\"right\">| B | |---|</th>"), std::string::npos) << t;
  EXPECT_EQ(t.find("<script"), std::string::npos) << t;
  const outcome compared = run_report(dir, "--compare '" + a + "' '" + b + "' --markdown '" + dir.file("c.md") + "'");
  ASSERT_EQ(compared.status, 0) << compared.err;
  const std::string c = gfm_html(dir.file("c.md"));
  EXPECT_EQ(c.find("<script"), std::string::npos) << c;
  EXPECT_EQ(header_cells(c).at(0), 12) << c;
}

// --- the small ones ----------------------------------------------------------------------------

TEST(report_command, a_program_that_cannot_start_says_why) {
  temp_dir dir;
  write_text(dir.file("not-executable"), "#!/bin/sh\n");
  chmod(dir.file("not-executable").c_str(), 0644);
  struct row {
    std::string program, says;
  };
  const row rows[] = {
      {dir.file("none"), "cannot start " + dir.file("none") + ": No such file or directory"},
      {dir.file("not-executable"),
       "cannot start " + dir.file("not-executable") + ": Permission denied"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.program);
    if (geteuid() == 0 && r.program == dir.file("not-executable")) continue;  // root may run it
    const outcome o = run_report(dir, "--runs 1 --only console --console-program '" + r.program +
                                          "' --json '" + dir.file("r.json") + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

TEST(report_command, no_output_shows_a_heading_over_nothing) {
  temp_dir dir;
  // The only run fails before its screen shows any figure: what stays is the report's own
  // measure of it (memory, processor time), charted on the page only.
  script(dir, {"early 3"});
  const outcome o = run_report(dir, "--runs 1 --only console " + fake_programs + " --json '" +
                                        dir.file("r.json") + "' --markdown '" + dir.file("r.md") +
                                        "' --html '" + dir.file("r.html") + "'");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Failed runs:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("console_benchmark  Peak memory"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("console_benchmark  test_1"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Charts:"), std::string::npos) << o.out;
  EXPECT_EQ(read_text(dir.file("r.md")).find("## Charts"), std::string::npos);
  const std::string page = read_text(dir.file("r.html"));
  const size_t charts = page.find("<h2>Charts</h2>");
  ASSERT_NE(charts, std::string::npos) << page;
  EXPECT_LT(page.find("<svg", charts), page.find("</section>", charts)) << page;

  // A program that cannot start leaves nothing at all to show.
  const outcome none = run_report(dir, "--runs 1 --only console --console-program '" +
                                           dir.file("none") + "' --json '" + dir.file("n.json") +
                                           "' --markdown '" + dir.file("n.md") + "' --html '" +
                                           dir.file("n.html") + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("No figures: every run failed."), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("Charts:"), std::string::npos) << none.out;
  EXPECT_EQ(read_text(dir.file("n.md")).find("## Charts"), std::string::npos);
  EXPECT_EQ(read_text(dir.file("n.html")).find("<h2>Charts</h2>"), std::string::npos);
}

// --- one real run ----------------------------------------------------------------------------

// One run of a real program through the command: it passes and shows the programs' layout.
json one_real_run(const temp_dir& dir, const std::string& only, const std::string& path) {
  const outcome o = run_report(dir, "--runs 1 --only " + only + " --" + only + "-program '" +
                                        path + "' --json '" + dir.file("real.json") + "'");
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  const json j = json::parse(read_text(dir.file("real.json")));
  EXPECT_EQ(j.at("runs").size(), 1u);
  const json& run = j.at("runs")[0];
  EXPECT_EQ(run.at("ok"), true) << run.dump();
  // This project's program shows the layout the report checks against.
  EXPECT_FALSE(run.contains("screen_differences")) << run.dump();
  // Its peak memory and processor time (the loops keep a processor busy for a while).
  EXPECT_GT(run.at("usage").at("peak_memory").get<int64_t>(), 100) << run.dump();  // > 0.1 MB
  EXPECT_GT(run.at("usage").at("processor_time").get<int64_t>(), 10) << run.dump();  // > 10 ms
  EXPECT_FALSE(run.contains("usage_absent")) << run.dump();
  return j;
}

TEST(report_real_run, console_benchmark_once) {
  temp_dir dir;
  const json j = one_real_run(dir, "console", CONSOLE_BENCHMARK_PATH);
  EXPECT_EQ(j.at("runs")[0].at("language"), "Korell");
  ASSERT_EQ(j.at("figures").size(), 5u);
  for (const json& f : {j.at("figures")[0], j.at("figures")[1], j.at("figures")[2]}) {
    EXPECT_EQ(f.at("unit"), "ms");
    ASSERT_EQ(f.at("values").size(), 1u);
    EXPECT_GE(f.at("values")[0].get<int64_t>(), 0);
  }
  // Counting to a billion takes a measurable time on any machine.
  EXPECT_GT(j.at("figures")[0].at("values")[0].get<int64_t>(), 10);
  // The build folder's own program: its build, commit and content are known.
  const json& program = j.at("environment").at("programs")[0];
  EXPECT_EQ(program.at("build_type"), "Release");
  // Its version and commit from the mark inside the program file, as --version prints them.
  const auto mark = find_build_mark(read_text(CONSOLE_BENCHMARK_PATH));
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(program.at("version"), mark->version);
  EXPECT_EQ(program.at("git_commit").is_string(), mark->commit.has_value());
  if (mark->commit) {
    EXPECT_EQ(program.at("git_commit"), *mark->commit);
  }
  const outcome version = run_report(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("benchmark_report " + mark->version + " (commit ", 0), 0u)
      << version.out;
  EXPECT_EQ(program.at("sha256"), report::sha256_hex(read_text(CONSOLE_BENCHMARK_PATH)));
}

TEST(report_real_run, drawing_benchmark_once_shows_the_layout) {
  temp_dir dir;
  const json j = one_real_run(dir, "drawing", DRAWING_BENCHMARK_PATH);
  EXPECT_EQ(j.at("runs")[0].at("language"), "Vantor");
  EXPECT_EQ(j.at("figures").size(), 13u);
}

}  // namespace
