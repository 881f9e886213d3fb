// benchmark_report.exe under Wine in a real pseudo-terminal, read back by libvterm: its own
// console as a user sees it. Names outside the ANSI code page ("Jürgen Ä €", "Läptop") reach
// the files and the screen whole, a failed run's German screen shows its "ä", and the progress
// line is rewritten in place, with no escape sequence shown as text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"
#include "temp_files.h"
#include "wine_session.h"

using nlohmann::json;

namespace {

constexpr int run_ms = 240000;

const std::string fake = windows_path(FAKE_BENCHMARK_EXE);

// A folder whose name the ANSI code pages cannot all spell, with the fake program's script.
struct workspace {
  temp_dir dir;
  std::string folder = dir.file("Jürgen Ä €");
  explicit workspace(const std::string& script) {
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/script") << script;
  }
  std::vector<std::string> env() const {
    return {"FAKE_BENCHMARK_SCRIPT=" + windows_path(folder + "/script")};
  }
};

std::vector<std::string> screen_rows(const pty_session& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) rows.push_back(s.row_text(r));
  return rows;
}

int rows_holding(const pty_session& s, const std::string& text) {
  int n = 0;
  for (const std::string& row : screen_rows(s)) n += row.find(text) != std::string::npos;
  return n;
}

std::string whole_screen(const pty_session& s) {
  std::string out;
  for (const std::string& row : screen_rows(s)) out += row + "\n";
  return out;
}

TEST(report_exe_console, names_and_texts_outside_the_code_page_show_and_are_kept_whole) {
  workspace w("nofigures\n");
  const std::string json_path = windows_path(w.folder + "/r.json");
  pty_session s(100, 150);  // all the report says, the environment too, without scrolling
  ASSERT_TRUE(s.start(wine_command({"--runs", "1", "--only", "console", "--console-program",
                                     fake, "--json", json_path, "--markdown",
                                     windows_path(w.folder + "/r.md"), "--label", "Läptop ä"}),
                      w.env()));
  ASSERT_TRUE(s.wait_exit(run_ms)) << whole_screen(s);
  EXPECT_EQ(s.exit_status(), 1) << whole_screen(s);  // the fake's run fails
  const std::string screen = whole_screen(s);
  EXPECT_NE(screen.find("report: the result file " + json_path + " is written after every run"),
            std::string::npos) << screen;
  // The failed run's screen, in the report's text on standard output.
  EXPECT_NE(screen.find("|[ ok ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen"),
            std::string::npos) << screen;
  EXPECT_EQ(screen.find("Ã"), std::string::npos) << screen;

  const json j = json::parse(read_text(w.folder + "/r.json"));
  EXPECT_EQ(j.at("label"), "Läptop ä");
  EXPECT_EQ(j.at("environment").at("programs")[0].at("path"), fake);
  EXPECT_EQ(j.at("environment").at("programs")[0].at("size"), read_text(FAKE_BENCHMARK_EXE).size());
  EXPECT_NE(read_text(w.folder + "/r.md").find("Läptop ä"), std::string::npos);
}

TEST(report_exe_console, the_progress_line_is_rewritten_in_place) {
  workspace w("hang\n");
  pty_session s(100, 150);
  // The time limit leaves a slow Wine start-up, on a loaded machine, seconds of the running
  // test to show.
  ASSERT_TRUE(s.start(wine_command({"--runs", "1", "--only", "console", "--timeout", "15",
                                     "--console-program", fake, "--json",
                                     windows_path(w.folder + "/r.json")}),
                      w.env()));
  const std::string progress = "console_benchmark run 1 of 1: Test 1: Ganzzahl von 0 bis";
  s.wait_until([&] { return rows_holding(s, progress) > 0 || s.exited(); }, run_ms);
  ASSERT_EQ(rows_holding(s, progress), 1) << whole_screen(s);
  // The time left changes every second while the program hangs: each change takes the
  // place of the one before.
  for (int look = 0; look < 4 && !s.exited(); ++look) {
    s.pump(1000);
    EXPECT_LE(rows_holding(s, progress), 1) << whole_screen(s);
  }
  ASSERT_TRUE(s.wait_exit(run_ms)) << whole_screen(s);
  const std::string screen = whole_screen(s);
  EXPECT_EQ(rows_holding(s, progress), 0) << screen;  // cleared before the failure is said
  EXPECT_EQ(rows_holding(s, "report: console_benchmark run 1 of 1 failed: no closing line after 15 s"), 1)
      << screen;
  EXPECT_EQ(screen.find("[K"), std::string::npos) << screen;
}

// The seconds the progress line says are left ("about 1 min 3 s left"), or -1.
int seconds_left(const pty_session& s, const std::string& progress) {
  static const std::regex left("about (?:([0-9]+) min )?([0-9]+) s left");
  for (const std::string& row : screen_rows(s)) {
    std::smatch m;
    if (row.find(progress) != std::string::npos && std::regex_search(row, m, left))
      return (m[1].matched ? std::stoi(m[1]) * 60 : 0) + std::stoi(m[2]);
  }
  return -1;
}

// Each rewrite of the progress line reaches the console when the report writes it, about once
// a second, not when the runtime's buffer happens to fill (some 40 lines later, or at the end).
// The drawing program's first guess of 65 s counts down while the program hangs, and the time
// limit ends the run after 30 s, before 40 such lines could fill a buffer: the screen must
// show that count second by second, in the report's own clock.
TEST(report_exe_console, every_rewrite_of_the_progress_line_shows_when_it_is_written) {
  workspace w("hang\n");
  pty_session s(100, 150);
  ASSERT_TRUE(s.start(wine_command({"--runs", "1", "--only", "drawing", "--timeout", "30",
                                     "--drawing-program", fake, "--json",
                                     windows_path(w.folder + "/r.json")}),
                      w.env()));
  const std::string progress = "drawing_benchmark run 1 of 1";
  std::vector<int> shown;  // each value of the time left, as the screen showed it
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_ms);
  while (!s.exited() && shown.size() < 6 && std::chrono::steady_clock::now() < give_up) {
    s.pump(100);
    const int left = seconds_left(s, progress);
    if (left >= 0 && (shown.empty() || shown.back() != left)) shown.push_back(left);
  }
  ASSERT_GE(shown.size(), 3u) << "the progress line did not show while the program ran:\n"
                              << whole_screen(s);
  // Seconds of the report's clock between two values seen: a burst of buffered lines would
  // skip the values in between.
  for (size_t k = 1; k < shown.size(); ++k)
    EXPECT_LE(shown[k - 1] - shown[k], 10) << shown[k - 1] << " s then " << shown[k] << " s left";
  ASSERT_TRUE(s.wait_exit(run_ms)) << whole_screen(s);
}

}  // namespace
