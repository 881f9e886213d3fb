// console_benchmark.exe as a user meets it under Wine: the contract of every edition
// (console_benchmark_contract.cpp) run against the Windows program, and what only its console has:
// a console shared with the command interpreter, Ctrl+C left to the system, a hang-up.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "console_benchmark_contract.h"
#include "wine_session.h"

namespace {

constexpr int run_ms = 240000;
constexpr int start_ms = 60000;
constexpr int end_ms = 30000;

// Wine's console shows light grey on black, the console's default, in the terminal's default
// colours.
constexpr colour_reading colours = colour_reading::console_defaults;

const std::string& heading = console_benchmark_heading;
const std::string& closing = console_benchmark_closing;

INSTANTIATE_TEST_SUITE_P(wine, console_contract,
                         ::testing::Values(console_edition{"console_benchmark_exe", wine_command(),
                                                           start_ms, run_ms, end_ms, 1000,
                                                           colours, "x", false}),
                         edition_name);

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

// The terminal goes away during test 1: the program ends and leaves nothing running.
TEST(console_benchmark_exe, hangup_during_test_1_ends_it) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  s.signal(SIGHUP);
  EXPECT_TRUE(s.wait_exit(end_ms));
}

}  // namespace
