// A private X server for window tests, and a second connection to it that looks at the
// screen as a user (or a window manager) would: finds the window by its title, reads its
// properties and reads the screen back pixel by pixel.
//
// Every test process gets its own Xvfb, so tests running side by side (and other programs'
// windows on a shared display) cannot cover the window being read back.
#pragma once

#include "private_x_server.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pixels read back from the screen, as colours packed like rgb() (red in the low byte).
struct screen_grab {
  int width = 0, height = 0;
  std::vector<uint32_t> colours;
  uint32_t at(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

class x_looker {
 public:
  explicit x_looker(const std::string& display_name);
  ~x_looker();
  Display* display() const { return display_; }
  Window root() const;

  // The top-level window whose WM_NAME is title, or 0.
  Window find_window(const std::string& title) const;
  // Whether w is mapped and its parents too: the window the user sees.
  bool shown(Window w) const;
  // The top-level window titled title once it is shown, waiting up to timeout_ms; 0 if none.
  Window wait_for_shown_window(const std::string& title, int timeout_ms) const;
  // Top left of w's client area on the screen.
  void position(Window w, int* x, int* y) const;
  // What the screen shows in w's client area from (x, y), width x height.
  screen_grab grab(Window w, int x, int y, int width, int height) const;
  // Grabs again until check(grab) holds, for at most about 5 seconds; returns the last grab.
  // For output the program has only flushed: it reaches the screen without any further call.
  screen_grab grab_until(Window w, int x, int y, int width, int height,
                         const std::function<bool(const screen_grab&)>& check) const;

  // The colour the screen shows for colour (the same on a 24-bit screen, fewer shades on a
  // 16-bit one).
  uint32_t shown(uint32_t colour) const;

  // Another window over w's client area of width x height (10 pixels more on every side) for
  // shown_ms, then gone again: the system must have w repaint what was covered.
  void cover(Window w, int width, int height, int shown_ms) const;

  std::string string_property(Window w, const char* name, const char* type) const;
  std::vector<long> long_property(Window w, const char* name, const char* type) const;
  Atom atom(const char* name) const;
  // What a window manager sends for the close box and its other protocols: a WM_PROTOCOLS
  // client message naming protocol (WM_DELETE_WINDOW, WM_TAKE_FOCUS, ...), sent to w; returns
  // once the server has handled it.
  void send_protocol(Window w, const char* protocol) const;

 private:
  Display* display_ = nullptr;
};

constexpr uint32_t colour_of(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b) << 16;
}
inline int red_of(uint32_t c) { return c & 0xFF; }
inline int green_of(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue_of(uint32_t c) { return (c >> 16) & 0xFF; }

// A pixel dark enough to be text.
inline bool is_dark(uint32_t c) { return red_of(c) + green_of(c) + blue_of(c) < 300; }
// Columns of [from, to) in which some pixel of the grab is dark: text.
std::vector<int> dark_columns(const screen_grab& g, int from, int to);
// The first of those columns, or -1.
int first_dark_column(const screen_grab& g, int from, int to);
// How many pixels of the grab show colour.
int count_of(const screen_grab& g, uint32_t colour);
// Whether a grab that is not empty shows colour alone.
bool all_of(const screen_grab& g, uint32_t colour);

// The progress field of the status bar, read one screen row at a time: bar_row grabs the row
// (100 pixels across the field) until its check holds; set_progress shows a value of 100.
// Learns the field's empty and filled colours from the values 0 and 100, then checks a table
// of values, among them values out of range, for how many columns are filled from the left.
// With two_colours, every column of the field inside its margins shows one of those two
// colours whatever the value.
using bar_row_grabber = std::function<screen_grab(const std::function<bool(const screen_grab&)>&)>;
void expect_progress_field(const bar_row_grabber& bar_row,
                           const std::function<void(long long)>& set_progress,
                           bool two_colours);
