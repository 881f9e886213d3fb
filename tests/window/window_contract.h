// The window layer's contract (platform/window.h), tested once against every backend: the
// cases in window_contract.cpp drive a window_driver and read the screen back from a
// private Xvfb. x11_window_test.cpp drives the X11 layer in the test process, and
// wine_window_test.cpp the Windows layer under Wine (window_probe.exe); each instantiates the
// contract with its backend and keeps the cases that only it has.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "x_test_support.h"

// The window layer's calls, made by the backend under test. Images are numbered in the order
// they were made; colours are packed as the program packs them (red in the low byte).
class window_driver {
 public:
  virtual ~window_driver() = default;

  virtual bool open(int width, int height, const std::string& title) = 0;
  // open_benchmark_window as the program runs it, pause included, started without waiting;
  // set_up_done waits at most timeout_ms for it and gives its result (false when not done).
  virtual void start_set_up() = 0;
  virtual bool set_up_done(int timeout_ms, bool* result) = 0;
  // The benchmark window's status bar: four fields of 350, 100, 150 and 200 pixels with
  // "starte Tests...", an empty progress bar, "0 Werte/sek" and "0 FPS".
  virtual bool status_bar() = 0;
  virtual void text(int field, const std::string& text) = 0;
  virtual void progress(int field, long long value) = 0;
  virtual int image(int width, int height) = 0;  // its number, or -1
  virtual bool view(int x, int y, int width, int height, int image) = 0;
  virtual void show(int image) = 0;
  virtual void target(int image) = 0;
  virtual void target_window() = 0;
  virtual void stop() = 0;
  virtual void box(int x, int y, int width, int height, uint32_t colour) = 0;
  virtual void line(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
  virtual int poll() = 0;
  // Polls for at most ms until an event comes (one that only the backend reports counts too);
  // the event, or 0.
  virtual int poll_for(int ms) = 0;
  // Handles what the opening of the window left queued.
  virtual void drain() = 0;
  // After the window was uncovered: whatever more the window system does to have the view
  // repaint itself, and the polls that handle it. false when it could not be asked.
  virtual bool repaint_after_uncovering() = 0;
  virtual void close() = 0;
  virtual void release() = 0;
  // After the program's last call: whether it ends as it should.
  virtual bool ends_cleanly() = 0;
};

// A backend and the kind of screen it runs on. Where a backend cannot show what the contract
// asks, its flags say so here, and only here.
struct window_backend {
  const char* name;
  int depth;                                // of the private Xvfb's screen
  std::vector<std::string> server_options;  // further Xvfb options
  // Starts the layer on display (":N"), or with no display at all when display is empty.
  std::function<std::unique_ptr<window_driver>(const std::string& display)> start;
  // Every column of the progress field shows the empty or the filled colour. The X11 layer
  // draws the field itself; Wine draws the control without a visual style, with shades of its
  // own, so only the filled columns are checked there.
  bool progress_in_two_colours;
  // After being uncovered, the view is repainted from the last handed image, whatever was
  // drawn over the window since. Wine repaints a window from its own copy of its pixels
  // instead, drawing on the window included, so that part is left out there.
  bool repaints_view_from_the_image;
  // Every client message of the window manager comes out of a poll as some event. The Windows
  // layer reports close requests only.
  bool reports_every_message;
  // How long the covering window stays: Wine needs a moment to see it.
  int cover_ms;
};

inline void PrintTo(const window_backend& b, std::ostream* os) { *os << b.name; }
inline std::string backend_name(const ::testing::TestParamInfo<window_backend>& info) {
  return info.param.name;
}

// A private Xvfb, a connection that looks at it, and the layer under test on it.
class window_contract : public ::testing::TestWithParam<window_backend> {
 protected:
  static const char* const title;

  void start(int width = 1280, int height = 1024);
  void TearDown() override;
  window_driver& layer() { return *driver_; }
  x_looker& look() { return *look_; }
  // The window as the X server knows it, waiting until it is shown (at most 10 s); or 0.
  Window our_window(const char* name = title);
  // The colour the screen shows for a colour packed as the program packs it.
  uint32_t shown(uint32_t packed) const { return look_->shown(packed); }
  // Time for anything sent to reach the screen, before checking that something did not.
  static void settle();

  std::unique_ptr<private_x_server> server_;
  std::unique_ptr<x_looker> look_;
  std::unique_ptr<window_driver> driver_;
};

// The same, on every kind of screen the backend is run on (see window_backend::depth).
class screen_contract : public window_contract {};
