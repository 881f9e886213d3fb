/*
 * Implements the shared fixture steps and checks for both whole-run editions. SetUp needs the
 * private X server running, opens an x_looker on it, then calls the edition's start_program. The
 * waits poll the pseudo-terminal or the edition's shown_window until the run's time bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_screens.h"
// Xlib's macros would clash with the test framework's names: X comes last.
#include "drawing_run_checks.h"

namespace {

constexpr uint32_t white = drawing_white;
constexpr uint32_t blue = drawing_blue;

}  // namespace

void drawing_run_fixture::SetUp() {
  ASSERT_TRUE(server.started()) << "Xvfb could not be started";
  look = new x_looker(server.name());
  ASSERT_NE(look->display(), nullptr);
  ASSERT_TRUE(start_program());
}

// Deleting a null look does nothing, so this also holds when SetUp stopped before creating it.
void drawing_run_fixture::TearDown() {
  delete look;
  look = nullptr;
}

void drawing_run_fixture::wait_for_window() {
  // win keeps the last result of shown_window, so it is nonzero only once the window shows.
  ASSERT_TRUE(pty.wait_until(
      [&] {
        win = shown_window();
        return win != 0;
      },
      drawing_run_ms))
      << "no window titled " << drawing_window_title;
}

void drawing_run_fixture::wait_for_drawing_test(int k) {
  ASSERT_TRUE(pty.wait_for_text(6 + k, 2, "->", drawing_run_ms)) << pty.row_text(6 + k);
}

void drawing_run_fixture::send_close_request() { look->send_protocol(win, "WM_DELETE_WINDOW"); }

// The break counts each column once, at its first blue pixel.
bool curve_across_the_width(const screen_grab& view) {
  int columns = 0;
  for (int x = 0; x < 800; ++x) {
    for (int y = 0; y < 400; ++y) {
      if (view.at(x, y) == blue) {
        ++columns;
        break;
      }
    }
  }
  return columns == 800;
}

void expect_test_2_graph(const screen_grab& view) {
  for (int x = 0; x < 800; x += 50) {
    int found = 0;
    for (int y = 20; y <= 380; ++y) found += view.at(x, y) == blue;
    EXPECT_GT(found, 0) << "no curve in column " << x;
  }
  // More than 160000 of the 320000 pixels must be white.
  EXPECT_GT(count_of(view, white), 800 * 400 / 2);
}

void expect_drawing_results(const pty_session& pty) {
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("drawing test " + std::to_string(k) + ": " + pty.row_text(6 + k));
    const int row = 6 + k;
    EXPECT_EQ(pty.text_at(row, 2, 2), "ok");
    EXPECT_EQ(pty.fg_at(row, 2), GREEN);
    const int64_t fps = figure(pty, row, 58, " FPS");
    const int64_t wps = figure(pty, row, 72, " W/s");
    ASSERT_GE(fps, 0);
    ASSERT_GT(wps, 0);
    // Integer division: for k=1 and 16000 W/s, 16000*10/8000 gives 20 FPS; test 3 divides by
    // 80000.
    EXPECT_EQ(fps, wps * 10 / (k == 3 ? 80000 : 8000));
  }
}
