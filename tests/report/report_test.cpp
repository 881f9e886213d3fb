// The report as a user meets it: figures read off a fake program's screen in a real
// pseudo-terminal, the files it writes read back, its answers to bad input, and one real
// console_benchmark run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "figure_fixture.h"
#include "report.h"

using nlohmann::json;

namespace {

// A private folder per test, removed afterwards.
class temp_dir {
 public:
  temp_dir() {
    char tmpl[] = "/tmp/report_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~temp_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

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

struct outcome {
  int status;
  std::string out, err;
};

// Runs benchmark_report with args; env is put before it as the shell would ("PATH=... ").
outcome run_report(const temp_dir& dir, const std::string& args, const std::string& env = "") {
  const std::string out = dir.file("stdout"), err = dir.file("stderr");
  const std::string command = env + " '" BENCHMARK_REPORT "' " + args + " >'" + out + "' 2>'" +
                              err + "' </dev/null";
  const int st = std::system(command.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_text(out), read_text(err)};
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
  EXPECT_EQ(tests.back(), "Grafik 4: in Backbuffer zeichnen");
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
  EXPECT_NE(o.out.find("! wide spread"), std::string::npos) << o.out;  // 300 / 330
  EXPECT_NE(o.out.find("console_benchmark run 3 failed: shows no figure"), std::string::npos);

  const json j = json::parse(read_text(dir.file("r.json")));
  EXPECT_EQ(j.at("version"), 1);
  EXPECT_EQ(j.at("format"), "performance-test-report");
  EXPECT_EQ(j.at("runs_per_program"), 4);
  EXPECT_EQ(j.at("created").get<std::string>().size(), 20u);  // 2026-12-13T03:09:45Z
  ASSERT_EQ(j.at("runs").size(), 4u);
  EXPECT_EQ(j.at("runs")[0].at("ok"), true);
  EXPECT_EQ(j.at("runs")[0].at("figures").at("test_2"), 200);
  EXPECT_EQ(j.at("runs")[1].at("ok"), false);
  EXPECT_EQ(j.at("runs")[1].at("screen")[0], "Performance-Test: Programmiersprache Korell");
  EXPECT_EQ(j.at("runs")[2].at("error"), "shows no figure for test_1 test_2 test_3");
  EXPECT_EQ(j.at("runs")[3].at("run"), 4);

  ASSERT_EQ(j.at("figures").size(), 3u);
  const json& t3 = j.at("figures")[2];
  EXPECT_EQ(t3.at("program"), "console_benchmark");
  EXPECT_EQ(t3.at("key"), "test_3");
  EXPECT_EQ(t3.at("unit"), "ms");
  EXPECT_EQ(t3.at("better"), "lower");
  EXPECT_EQ(t3.at("values"), json({300, 330}));
  EXPECT_EQ(t3.at("median"), 315.0);
  EXPECT_EQ(t3.at("min"), 300.0);
  EXPECT_EQ(t3.at("max"), 330.0);
  EXPECT_NEAR(t3.at("spread").get<double>(), 30.0 / 315, 1e-9);
  EXPECT_EQ(t3.at("wide_spread"), true);

  const json& env = j.at("environment");
  for (const char* name :
       {"host", "cpu_model", "cores", "frequency_governor", "kernel", "distribution",
        "virtualisation", "load_average_start", "load_average_end", "compiler",
        "compiler_flags", "build_type", "git_commit", "git_tree_clean", "clock_source",
        "x_server", "report_processor_seconds", "programs_processor_seconds"})
    EXPECT_TRUE(env.contains(name)) << name;
  EXPECT_GE(env.at("cores").get<int>(), 1);
  EXPECT_EQ(env.at("load_average_end").size(), 3u);
  EXPECT_TRUE(env.at("x_server").is_null());  // no drawing run, no X server asked
  EXPECT_TRUE(j.at("warnings").is_array());

  // What the file holds reads back as the same result.
  const report::result back = report::read_result_file(dir.file("r.json"));
  ASSERT_EQ(back.figures.size(), 3u);
  EXPECT_EQ(back.figures[0].values, (std::vector<int64_t>{100, 110}));
  EXPECT_DOUBLE_EQ(back.figures[0].stats.median, 105);

  const std::string md = read_text(dir.file("r.md"));
  EXPECT_NE(md.find("| console_benchmark | Test 3: text copies | ms | 315 | 300 | 330 | 9.5% ⚠ "
                    "| 300, 330 |"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("console_benchmark run 2: ended with status 3"), std::string::npos) << md;
}

TEST(report_command, drawing_figures_carry_their_units_and_the_x_server) {
  temp_dir dir;
  script(dir, {"drawing 10 20 30 4 3410 3 2400 1 10000 2 1600",
               "drawing 11 21 31 5 4000 3 2500 1 10500 2 1700"});
  const outcome o = run_report(dir, "--runs 2 --only drawing " + fake_programs + " --json '" +
                                        dir.file("d.json") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  const json j = json::parse(read_text(dir.file("d.json")));
  ASSERT_EQ(j.at("figures").size(), 11u);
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
  // 2026-12-13-030945-host.json and .md
  const std::string suffix = std::string("-") + host + ".json\n";
  ASSERT_NE(listing.find(suffix), std::string::npos) << listing;
  EXPECT_NE(listing.find(std::string("-") + host + ".md\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(suffix), 17u) << listing;
}

TEST(report_command, bad_result_files_get_a_message_and_status_2) {
  temp_dir dir;
  report::result r;
  r.figures = {figure("test_1", "ms", false, {100, 101})};
  write_text(dir.file("good.json"), report::to_json(r).dump());
  json other = report::to_json(r);
  other["version"] = 2;
  write_text(dir.file("v2.json"), other.dump());
  write_text(dir.file("text.json"), "median 100 ms\n");
  json no_values = report::to_json(r);
  no_values["figures"][0].erase("values");
  write_text(dir.file("novalues.json"), no_values.dump());
  struct row {
    std::string file, says;
  };
  const row rows[] = {
      {"text.json", "not JSON"},
      {"v2.json", "version 2; this report reads version 1"},
      {"novalues.json", "has no field \"values\""},
      {"missing.json", "cannot be read"},
  };
  for (const row& bad : rows) {
    for (bool bad_first : {true, false}) {
      SCOPED_TRACE(bad.file + (bad_first ? " as A" : " as B"));
      const std::string a = dir.file(bad_first ? bad.file : "good.json");
      const std::string b = dir.file(bad_first ? "good.json" : bad.file);
      const outcome o = run_report(dir, "--compare '" + a + "' '" + b + "'");
      EXPECT_EQ(o.status, 2);
      EXPECT_NE(o.err.find(dir.file(bad.file) + ": "), std::string::npos) << o.err;
      EXPECT_NE(o.err.find(bad.says), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
  // Good files compare, each figure as a ratio.
  report::result slower = r;
  slower.figures = {figure("test_1", "ms", false, {150, 152})};
  write_text(dir.file("slower.json"), report::to_json(slower).dump());
  const outcome o = run_report(dir, "--compare '" + dir.file("good.json") + "' '" +
                                        dir.file("slower.json") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("1.502  * worse"), std::string::npos) << o.out;
}

TEST(report_command, bad_options_get_status_2) {
  temp_dir dir;
  for (const char* args : {"--runs 0", "--only both", "--compare one.json", "--no-such-option"}) {
    SCOPED_TRACE(args);
    const outcome o = run_report(dir, args);
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(o.err.empty());
  }
}

TEST(report_command, a_chart_without_gnuplot_leaves_the_rest_written) {
  temp_dir dir;
  script(dir, {"console 100 200 300"});
  const std::string args = "--runs 1 --only console " + fake_programs + " --json '" +
                           dir.file("r.json") + "' --plot '" + dir.file("r.svg") + "'";
  const outcome without = run_report(dir, args, "PATH=/nonexistent");
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("gnuplot is not installed"), std::string::npos) << without.err;
  EXPECT_NE(without.out.find("Test 1: integer count"), std::string::npos);
  EXPECT_EQ(json::parse(read_text(dir.file("r.json"))).at("figures").size(), 3u);
  struct stat st;
  EXPECT_NE(stat(dir.file("r.svg").c_str(), &st), 0);

  // With gnuplot the chart shows every figure.
  script(dir, {"console 100 200 300"});
  const outcome with = run_report(dir, args);
  EXPECT_EQ(with.status, 0) << with.err;
  const std::string svg = read_text(dir.file("r.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Test 3: text copies"), std::string::npos);
}

// --- one real run ----------------------------------------------------------------------------

TEST(report_real_run, console_benchmark_once) {
  temp_dir dir;
  const outcome o =
      run_report(dir, "--runs 1 --only console --console-program '" CONSOLE_BENCHMARK_PATH
                      "' --json '" + dir.file("real.json") + "'");
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  const json j = json::parse(read_text(dir.file("real.json")));
  ASSERT_EQ(j.at("runs").size(), 1u);
  EXPECT_EQ(j.at("runs")[0].at("ok"), true) << j.at("runs")[0].dump();
  ASSERT_EQ(j.at("figures").size(), 3u);
  for (const json& f : j.at("figures")) {
    EXPECT_EQ(f.at("unit"), "ms");
    ASSERT_EQ(f.at("values").size(), 1u);
    EXPECT_GE(f.at("values")[0].get<int64_t>(), 0);
  }
  // Counting to a billion takes a measurable time on any machine.
  EXPECT_GT(j.at("figures")[0].at("values")[0].get<int64_t>(), 10);
  EXPECT_EQ(j.at("environment").at("build_type"), "Release");
}

}  // namespace
