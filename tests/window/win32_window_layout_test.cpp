// The Windows window's size rule at any DPI, with the monitor's DPI and the status bar's
// height given: Windows grows a per-monitor-aware program's status bar with the monitor's
// scale, which Wine does not show reliably. At 100 % the client area is 800 x 423 exactly; a
// taller bar makes the window taller by the difference, so no row of the 800 x 400 drawing
// area above it is ever covered, and the frame is the one of the monitor's DPI.
#include <gtest/gtest.h>

#include "platform/win32/window_state.h"

namespace {

using win32_window::client_height_for;
using win32_window::place_window;
using win32_window::status_strip;
using win32_window::window_placement;

TEST(window_layout, a_taller_status_bar_makes_the_window_taller_never_covering_the_drawing) {
  struct bar_case {
    int bar_height;     // as the common controls make it: 22-23 at 100 %, 26 at 125 %, ...
    int client_height;  // for a window asked for 800 x 423
  };
  const bar_case cases[] = {{0, 423},  {18, 423}, {22, 423}, {23, 423},
                            {26, 426}, {34, 434}, {45, 445}, {68, 468}};
  for (const bar_case& c : cases) {
    const int client = client_height_for(423, c.bar_height);
    EXPECT_EQ(client, c.client_height) << "bar of " << c.bar_height;
    // The bar lies along the bottom edge: its top row is below the drawing's last row, 399.
    EXPECT_GE(client - c.bar_height, 400) << "bar of " << c.bar_height;
  }
  EXPECT_EQ(status_strip, 423 - 400);
}

TEST(window_layout, the_frame_is_the_monitors_and_the_window_is_centred_on_the_screen) {
  struct monitor {
    unsigned dpi;
    int bar_height;
  };
  const monitor monitors[] = {{96, 22}, {120, 28}, {144, 34}, {192, 45}};
  int last_frame_height = 0;
  for (const monitor& m : monitors) {
    SCOPED_TRACE(m.dpi);
    const int client = client_height_for(423, m.bar_height);
    const window_placement p = place_window(800, client, m.dpi, 3840, 2160);
    const int frame_width = p.width - 800, frame_height = p.height - client;
    EXPECT_GT(frame_width, 0);
    // A title bar at least as tall as the one of the lower DPI before it, and taller at 200 %
    // than at 100 %.
    EXPECT_GE(frame_height, last_frame_height);
    if (m.dpi == 192) {
      const window_placement at_100 = place_window(800, 423, 96, 3840, 2160);
      EXPECT_GT(frame_height, at_100.height - 423) << "the frame of 96 DPI at 192";
    }
    last_frame_height = frame_height;
    EXPECT_EQ(p.left, (3840 - p.width) / 2);
    EXPECT_EQ(p.top, (2160 - p.height) / 2);
  }
  // Too large for the screen: cut down to it, at offset 0.
  const window_placement cut = place_window(800, 434, 144, 700, 300);
  EXPECT_EQ(cut.width, 700);
  EXPECT_EQ(cut.height, 300);
  EXPECT_EQ(cut.left, 0);
  EXPECT_EQ(cut.top, 0);
}

}  // namespace
