// drawing_benchmark from start to end as a user meets it: in a pseudo-terminal of 80x24 read
// back by a terminal emulator, with its window on an X server read back pixel by pixel. Each
// test has an X server of its own, so no other window can cover the one being read.
#include <gtest/gtest.h>
#include <termios.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>

#include "console_screens.h"
#include "pty_session.h"
// Xlib's macros (None, Bool, ...) would clash with the test framework's names: X comes last.
#include "drawing_run_checks.h"
#include "x_test_support.h"

namespace {

constexpr int ROWS = drawing_run_rows;
constexpr int RUN_MS = drawing_run_ms;
constexpr int SHORT_MS = drawing_run_short_ms;
constexpr const char* title = drawing_window_title;
constexpr uint32_t white = drawing_white;
constexpr uint32_t blue = drawing_blue;
constexpr uint32_t face = colour_of(0xF0, 0xF0, 0xF0);

class drawing_run : public drawing_run_fixture {
 protected:
  bool start_program() override {
    return pty.start({DRAWING_BENCHMARK_PATH}, {"DISPLAY=" + server.name()});
  }
  Window shown_window() override { return look->find_window(title); }

  screen_grab view_until(const std::function<bool(const screen_grab&)>& check) {
    return look->grab_until(win, 0, 0, 800, 400, check);
  }

  void expect_terminal_given_back() {
    EXPECT_TRUE(pty.cursor_visible());
    struct termios t = pty.pty_termios();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
  }
};

TEST_F(drawing_run, four_tests_show_on_the_window_and_their_results_on_the_console) {
  wait_for_window();

  // The pause: the status bar in its grey with an empty progress bar, the white backbuffer in
  // the view. Both are read before test 1's marker reaches the console.
  const screen_grab bar = look->grab_until(
      win, 0, 400, 800, 23, [](const screen_grab& g) { return count_of(g, face) > 800 * 23 / 2; });
  const screen_grab pause =
      view_until([](const screen_grab& g) { return all_of(g, white); });
  pty.pump(100);
  ASSERT_EQ(pty.text_at(7, 2, 2), "  ") << "the window was read after the pause";
  EXPECT_TRUE(all_of(pause, white)) << count_of(pause, white) << " white pixels of 320000";
  EXPECT_GT(count_of(bar, face), 800 * 23 / 2);
  EXPECT_EQ(count_of(bar, white), 0);
  EXPECT_EQ(count_of(bar, blue), 0);
  EXPECT_EQ(count_of(bar, colour_of(0x06, 0xB0, 0x25)), 0) << "progress bar not empty";

  // Test 1 draws straight into the window: blue curve pieces on white.
  wait_for_drawing_test(1);
  const screen_grab t1 = view_until([](const screen_grab& g) { return count_of(g, blue) > 0; });
  EXPECT_GT(count_of(t1, blue), 0);
  EXPECT_GT(count_of(t1, white), 800 * 400 / 2);

  // Test 2 shows complete graphs from the backbuffer: a curve across the whole width.
  wait_for_drawing_test(2);
  expect_test_2_graph(view_until(curve_across_the_width));

  // Test 4: noisy curves in random colours on random backgrounds.
  wait_for_drawing_test(4);
  const screen_grab t4 = view_until([](const screen_grab& g) {
    return g.at(2, 2) != white && g.at(2, 2) == g.at(797, 397) && g.at(2, 2) == g.at(400, 2);
  });
  EXPECT_NE(t4.at(2, 2), white);
  EXPECT_EQ(t4.at(2, 2), t4.at(797, 397));

  // After test 4 the window closes, and the closing prompt follows.
  ASSERT_TRUE(pty.wait_for_text(12, 9, drawing_prompt, RUN_MS)) << pty.row_text(12);
  EXPECT_TRUE(pty.wait_until([&] { return look->find_window(title) == 0; }, SHORT_MS))
      << "the window is still there";

  expect_drawing_results(pty);
  EXPECT_EQ(pty.fg_at(12, 9), GREEN);

  pty.send("\r");
  ASSERT_TRUE(pty.wait_exit(SHORT_MS));
  ASSERT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  expect_terminal_given_back();
}

TEST_F(drawing_run, closing_the_window_in_test_2_ends_the_program_at_once) {
  wait_for_window();
  wait_for_drawing_test(2);

  send_close_request();

  ASSERT_TRUE(pty.wait_exit(SHORT_MS)) << "still running after the close request";
  ASSERT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  pty.pump(200);

  // Test 1's result stands; test 2 stopped without one; no prompt.
  EXPECT_EQ(pty.text_at(7, 2, 2), "ok");
  EXPECT_EQ(pty.text_at(8, 2, 2), "->");
  EXPECT_EQ(pty.text_at(8, 54, 24), "[        ] [           ]");
  EXPECT_EQ(pty.text_at(12, 9, 14), std::string(14, ' '));
  expect_terminal_given_back();
  EXPECT_EQ(look->find_window(title), 0u);
}

// The X server goes away during test 2: the program gives the terminal back first, so its
// message stands below the results in the terminal's own colours, and ends with status 1.
TEST_F(drawing_run, a_lost_x_server_is_reported_below_the_results) {
  wait_for_window();
  wait_for_drawing_test(2);
  delete look;  // this process's own connection would end it too
  look = nullptr;
  server.kill_now();

  ASSERT_TRUE(pty.wait_exit(SHORT_MS)) << "still running after the server went away";
  ASSERT_TRUE(pty.exited()) << "ended by signal " << pty.term_signal();
  EXPECT_EQ(pty.exit_status(), 1);
  pty.pump(200);

  EXPECT_EQ(pty.text_at(7, 2, 2), "ok");
  EXPECT_EQ(pty.text_at(8, 2, 2), "->");
  int message_row = -1;
  for (int r = 0; r < ROWS; ++r)
    if (pty.row_text(r).find("X server") != std::string::npos) message_row = r;
  // The layout's lowest row is 18 ("W/s: ..."); the message takes the row below it.
  EXPECT_EQ(message_row, 19) << pty.row_text(8);
  if (message_row >= 0) {
    EXPECT_EQ(pty.text_at(message_row, 0, 17), "drawing_benchmark");
    EXPECT_EQ(pty.fg_at(message_row, 0), -1);
    EXPECT_EQ(pty.bg_at(message_row, 0), -1);
  }
  EXPECT_EQ(pty.text_at(8, 54, 24), "[        ] [           ]");
  expect_terminal_given_back();
}

}  // namespace
