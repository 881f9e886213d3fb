// drawing_benchmark.exe from start to end under Wine, as a user meets it: its console in a
// pseudo-terminal of 80x24 read back by a terminal emulator, its window on a private Xvfb found
// by its title (xdotool) and read back pixel by pixel.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "console_screens.h"
#include "pty_session.h"
#include "wine_prefix_pool.h"
// Xlib's macros (None, Bool, ...) would clash with the test framework's names: X comes last.
#include "drawing_run_checks.h"
#include "x_test_support.h"

namespace {

constexpr int RUN_MS = drawing_run_ms;
constexpr int SHORT_MS = drawing_run_short_ms;
constexpr const char* title = drawing_window_title;
constexpr uint32_t white = drawing_white;
constexpr uint32_t blue = drawing_blue;

class wine_drawing_run : public drawing_run_fixture {
 protected:
  const std::string prefix = take_wine_pool_prefix(WINE_POOL);
  bool start_program() override {
    return pty.start({WITH_WINE, prefix, DRAWING_BENCHMARK_EXE},
                     {"WITH_WINE_DISPLAY=" + server.name()});
  }
  void TearDown() override {
    drawing_run_fixture::TearDown();
    // A run cut short leaves the prefix's Wine processes behind: they are this test's.
    if (!pty.exited()) {
      std::string end = "WINEPREFIX='" + prefix + "' " + WINESERVER + " -k";
      EXPECT_EQ(std::system(end.c_str()), 0);
    }
  }

  // The window as a user's tools find it: xdotool, by its exact title.
  Window find_by_title() {
    std::string command = "DISPLAY=" + server.name() + " xdotool search --name '^" +
                          std::string(title) + "$' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return 0;
    unsigned long id = 0;
    if (std::fscanf(out, "%lu", &id) != 1) id = 0;
    pclose(out);
    return static_cast<Window>(id);
  }

  // Wine makes the X window as soon as the program creates its window, frame included, and
  // gives it the client area's size when the window is shown: the window the user sees is
  // the mapped one.
  Window shown_window() override {
    Window w = find_by_title();
    return look->shown(w) ? w : 0;
  }
};

TEST_F(wine_drawing_run, four_tests_show_on_the_window_and_their_results_on_the_console) {
  wait_for_window();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look->display(), win, &attributes));
  EXPECT_EQ(attributes.width, 800);
  EXPECT_EQ(attributes.height, 423);

  // The pause: the white backbuffer in the view, the status fields with their first texts and
  // an empty progress bar; read before test 1's marker reaches the console.
  auto set_up = [](const screen_grab& g) {
    screen_grab view = g;
    view.height = 400;
    view.colours.resize(800 * 400);
    screen_grab bar = g;
    bar.height = 23;
    bar.colours.assign(g.colours.begin() + 800 * 400, g.colours.end());
    return all_of(view, white) && first_dark_column(bar, 0, 350) >= 0 &&
           first_dark_column(bar, 451, 600) >= 0 && first_dark_column(bar, 601, 800) >= 0;
  };
  const screen_grab pause = look->grab_until(win, 0, 0, 800, 423, set_up);
  pty.pump(100);
  ASSERT_EQ(pty.text_at(7, 2, 2), "  ") << "the window was read after the pause";
  EXPECT_TRUE(set_up(pause)) << "no white view with the status texts during the pause";
  const screen_grab bar = look->grab(win, 0, 400, 800, 23);
  EXPECT_LT(first_dark_column(bar, 0, 350), 12) << "\"starte Tests...\" not left-aligned";
  EXPECT_EQ(first_dark_column(bar, 352, 448), -1) << "text in the progress field";
  EXPECT_EQ(count_of(bar, blue), 0);

  // Test 2 shows complete graphs from the backbuffer: a blue curve across the whole width.
  wait_for_drawing_test(2);
  expect_test_2_graph(look->grab_until(win, 0, 0, 800, 400, curve_across_the_width));

  // After test 4 the window closes, and the closing prompt follows.
  ASSERT_TRUE(pty.wait_for_text(12, 9, drawing_prompt, RUN_MS)) << pty.row_text(12);
  EXPECT_TRUE(pty.wait_until([&] { return find_by_title() == 0; }, SHORT_MS))
      << "the window is still there";
  expect_drawing_results(pty);

  pty.send("\r");
  ASSERT_TRUE(pty.wait_exit(SHORT_MS))
      << "still running after Return; cursor at row " << pty.cursor_row() << ", column "
      << pty.cursor_col() << "; last output: "
      << pty.raw_output().substr(pty.raw_output().size() > 300 ? pty.raw_output().size() - 300 : 0);
  ASSERT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
}

// A close request ends the program at once with status 0, without a result for the running
// test and without the closing prompt; one made during the pause is seen by the first poll.
struct close_case {
  const char* name;
  int during_test;  // 0: during the pause after the set-up
};
void PrintTo(const close_case& c, std::ostream* os) { *os << c.name; }

class wine_drawing_close : public wine_drawing_run,
                           public ::testing::WithParamInterface<close_case> {};

INSTANTIATE_TEST_SUITE_P(when, wine_drawing_close,
                         ::testing::Values(close_case{"during_the_pause", 0},
                                           close_case{"in_test_2", 2}),
                         [](const ::testing::TestParamInfo<close_case>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(wine_drawing_close, ends_the_program_at_once_with_status_0) {
  const close_case& c = GetParam();
  wait_for_window();
  if (c.during_test > 0) {
    wait_for_drawing_test(c.during_test);
  } else {
    // The window is there and the pause has begun once the view is white.
    look->grab_until(win, 0, 0, 800, 400, [](const screen_grab& g) { return all_of(g, white); });
    pty.pump(50);
    ASSERT_EQ(pty.text_at(7, 2, 2), "  ") << "too late: the pause is over";
  }
  send_close_request();

  ASSERT_TRUE(pty.wait_exit(SHORT_MS)) << "still running after the close request";
  ASSERT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  pty.pump(200);

  const int running = c.during_test > 0 ? c.during_test : 1;
  for (int k = 1; k < running; ++k) EXPECT_EQ(pty.text_at(6 + k, 2, 2), "ok");
  EXPECT_EQ(pty.text_at(6 + running, 2, 2), "->") << pty.row_text(6 + running);
  EXPECT_EQ(pty.text_at(6 + running, 54, 24), "[        ] [           ]");
  EXPECT_EQ(pty.text_at(12, 9, 14), std::string(14, ' '));
  EXPECT_EQ(find_by_title(), 0u);
}

}  // namespace
