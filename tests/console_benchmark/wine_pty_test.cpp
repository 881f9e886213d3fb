// console_benchmark.exe as a user meets it under Wine: in a real pseudo-terminal read back by a
// terminal emulator, started alone and from the command interpreter (which shares its console),
// with its output redirected, in a small terminal, and interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_screens.h"
#include "pty_session.h"
#include "wine_session.h"

namespace {

// Generous bounds: the workloads take seconds, Wine starts slowly, and the machine is shared.
constexpr int run_ms = 240000;
constexpr int start_ms = 60000;
constexpr int end_ms = 30000;

// Wine's console shows light grey on black, the console's default, in the terminal's default
// colours.
constexpr colour_reading colours = colour_reading::console_defaults;

const std::string& heading = console_benchmark_heading;
const std::string& closing = console_benchmark_closing;

TEST(console_benchmark_exe, whole_run_in_a_terminal) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));

  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  expect_console_benchmark_test_1_running(s, colours);

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  expect_screen(s, colours,
                console_benchmark_screen({"ok", "ok", "ok"}, results_on_screen(s), true));

  // It waits for a key, with the cursor hidden.
  EXPECT_FALSE(s.wait_exit(1000));
  EXPECT_FALSE(s.cursor_visible());
  s.send("x");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  // The results stay; the cursor is shown again below the lowest row written.
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
}

// Started from cmd, which shares the console: the sizing clears what cmd had shown, and when
// the program ends cmd goes on below the results, in its own colours. The console's code page
// is set to 437 first, in which the UTF-8 bytes of "ä" would show as two other letters.
TEST(console_benchmark_exe, shares_the_console_with_cmd_and_gives_it_back) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_cmd_command("chcp 437 >NUL& echo vorher& PROGRAM & echo danach")));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  EXPECT_FALSE(screen_contains(s, "vorher")) << "the console was not cleared";
  EXPECT_EQ(s.text_at(0, 0, int(heading.size())), heading);
  for (int t = 0; t < 3; ++t)
    EXPECT_EQ(s.text_at(4 + t, 9, 60).find(console_benchmark_descriptions[t]), 0u)
        << s.row_text(4 + t);

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  EXPECT_FALSE(s.wait_exit(1000));
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text(14, 0, "danach", end_ms)) << s.row_text(14);
  // cmd's text comes in the console's own colour (light grey on black), not in the program's
  // last colour (light green), and the cursor is shown.
  EXPECT_TRUE(shows_as(colours, s.fg_at(14, 0), GREY, true)) << s.fg_at(14, 0);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_TRUE(s.wait_exit(end_ms));
}

// Started alone: under Wine, cmd ends at once on Ctrl+C and takes the console's screen with it.
TEST(console_benchmark_exe, ctrl_c_during_test_1_gives_the_console_back) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  EXPECT_FALSE(s.cursor_visible());
  s.send("\x03");
  ASSERT_TRUE(s.wait_exit(end_ms));  // Wine reports no status of its own for Ctrl+C
  EXPECT_EQ(s.text_at(4, 68, 9), std::string(9, ' ')) << "test 1 had already ended";
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_EQ(s.text_at(0, 0, int(heading.size())), heading);
}

// Standard output a file and standard input at its end: the texts alone, in layout order, as
// the same UTF-8 bytes as the Linux edition writes; no wait for a key.
TEST(console_benchmark_exe, output_to_a_file_and_input_at_end) {
  std::string file = ::testing::TempDir() + "console_benchmark_exe_output.txt";
  pty_session s(79, 20);
  std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" </dev/null", "sh"};
  for (const auto& arg : wine_command()) argv.push_back(arg);
  ASSERT_TRUE(s.start(argv, {}, file));
  ASSERT_TRUE(s.wait_exit(run_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);

  expect_console_benchmark_file(file);
  unlink(file.c_str());
}

// Results that could not be written are no success: with standard output on a full disk or
// closed, the run still ends as usual, then says so on standard error and ends with status 1.
struct lost_output {
  const char* name;
  const char* redirection;
};
void PrintTo(const lost_output& c, std::ostream* os) { *os << c.name; }

class console_benchmark_exe_lost_output : public ::testing::TestWithParam<lost_output> {};

INSTANTIATE_TEST_SUITE_P(
    outputs, console_benchmark_exe_lost_output,
    ::testing::Values(lost_output{"full_disk", ">/dev/full"}, lost_output{"closed", ">&-"}),
    [](const ::testing::TestParamInfo<lost_output>& info) { return std::string(info.param.name); });

TEST_P(console_benchmark_exe_lost_output, ends_with_status_1_and_says_so) {
  std::string err_file = ::testing::TempDir() + "console_benchmark_exe_" + GetParam().name + ".err";
  pty_session s(100, 30);
  std::vector<std::string> argv = {
      "sh", "-c", std::string("exec \"$@\" </dev/null 2>'") + err_file + "' " + GetParam().redirection,
      "sh"};
  for (const auto& arg : wine_command()) argv.push_back(arg);
  ASSERT_TRUE(s.start(argv));
  ASSERT_TRUE(s.wait_exit(run_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 1);
  std::ifstream err(err_file);
  std::stringstream text;
  text << err.rdbuf();
  EXPECT_EQ(text.str().rfind("console_benchmark: the results could not be written (", 0), 0u)
      << "standard error: " << text.str();
  unlink(err_file.c_str());
}

// A terminal smaller than the layout: texts that do not fit are cut or refused, the run still
// ends with the closing line, waits for a key and ends with status 0.
TEST(console_benchmark_exe, small_terminal) {
  pty_session s(40, 10, /*accept_resize=*/false);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_until([&] { return screen_contains(s, "Abgeschlossen!"); }, run_ms));
  EXPECT_EQ(s.text_at(0, 0, 40), heading.substr(0, 40));
  EXPECT_FALSE(s.wait_exit(1000));
  s.send("q");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
}

// The terminal goes away during test 1: the program ends and leaves nothing running.
TEST(console_benchmark_exe, hangup_during_test_1_ends_it) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  s.signal(SIGHUP);
  EXPECT_TRUE(s.wait_exit(end_ms));
}

}  // namespace
