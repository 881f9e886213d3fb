#include <gtest/gtest.h>

#include <string>

#include "console_screens.h"
// Xlib's macros would clash with the test framework's names: X comes last.
#include "drawing_run_checks.h"

namespace {

constexpr uint32_t white = colour_of(255, 255, 255);
constexpr uint32_t blue = colour_of(0, 0, 255);

}  // namespace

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
    EXPECT_EQ(fps, wps * 10 / (k == 3 ? 80000 : 8000));
  }
}
