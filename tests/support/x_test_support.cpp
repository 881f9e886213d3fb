// The test framework first: Xlib's macros (None, Bool, ...) would clash with its names.
#include <gtest/gtest.h>

#include "now_ms.h"
#include "x_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// While the top-level windows are looked through, other programs make and destroy windows of
// their own: one that went away between the listing and the look at its name is no error.
XErrorHandler handler_before_search = nullptr;

int ignore_vanished_window(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return handler_before_search != nullptr ? handler_before_search(d, e) : 0;
}

}  // namespace

x_looker::x_looker(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
}

x_looker::~x_looker() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

Window x_looker::root() const { return DefaultRootWindow(display_); }

Window x_looker::find_window(const std::string& title) const {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  XSync(display_, False);  // errors of earlier requests still go to the handler in place
  handler_before_search = XSetErrorHandler(ignore_vanished_window);
  if (XQueryTree(display_, root(), &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name != nullptr) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
  }
  if (children != nullptr) XFree(children);
  XSync(display_, False);
  XSetErrorHandler(handler_before_search);
  return found;
}

bool x_looker::shown(Window w) const {
  XWindowAttributes a;
  return w != 0 && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

Window x_looker::wait_for_shown_window(const std::string& title, int timeout_ms) const {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    Window w = find_window(title);
    if (shown(w)) return w;
    usleep(10000);
  }
  return 0;
}

void x_looker::position(Window w, int* x, int* y) const {
  Window child;
  XTranslateCoordinates(display_, w, root(), 0, 0, x, y, &child);
}

void x_looker::cover(Window w, int width, int height, int shown_ms) const {
  int left, top;
  position(w, &left, &top);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  Window cover = XCreateWindow(display_, root(), left - 10, top - 10, width + 20, height + 20, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, cover);
  XSync(display_, False);
  if (shown_ms > 0) usleep(static_cast<useconds_t>(shown_ms) * 1000);
  XUnmapWindow(display_, cover);
  XSync(display_, False);
  XDestroyWindow(display_, cover);
  XSync(display_, False);
}

namespace {

int component_of(unsigned long pixel, unsigned long mask) {
  int shift = __builtin_ctzl(mask);
  int bits = __builtin_popcountl(mask);
  unsigned long value = (pixel & mask) >> shift;
  return static_cast<int>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

unsigned long pixel_of(int value, unsigned long mask) {
  int shift = __builtin_ctzl(mask);
  int bits = __builtin_popcountl(mask);
  unsigned long v = static_cast<unsigned long>(value);
  return (bits >= 8 ? v << (bits - 8) : v >> (8 - bits)) << shift;
}

}  // namespace

uint32_t x_looker::shown(uint32_t colour) const {
  Visual* v = DefaultVisual(display_, DefaultScreen(display_));
  unsigned long p = pixel_of(red_of(colour), v->red_mask) |
                    pixel_of(green_of(colour), v->green_mask) |
                    pixel_of(blue_of(colour), v->blue_mask);
  return colour_of(component_of(p, v->red_mask), component_of(p, v->green_mask),
                   component_of(p, v->blue_mask));
}

screen_grab x_looker::grab(Window w, int x, int y, int width, int height) const {
  int left, top;
  position(w, &left, &top);
  screen_grab g;
  XImage* image = XGetImage(display_, root(), left + x, top + y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return g;
  Visual* v = DefaultVisual(display_, DefaultScreen(display_));
  g.width = width;
  g.height = height;
  g.colours.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      unsigned long p = XGetPixel(image, col, row);
      g.colours[static_cast<size_t>(row) * width + col] =
          colour_of(component_of(p, v->red_mask), component_of(p, v->green_mask),
                    component_of(p, v->blue_mask));
    }
  XDestroyImage(image);
  return g;
}

screen_grab x_looker::grab_until(Window w, int x, int y, int width, int height,
                                 const std::function<bool(const screen_grab&)>& check) const {
  int64_t deadline = now_ms() + 5000;
  for (;;) {
    XSync(display_, False);
    screen_grab g = grab(w, x, y, width, height);
    if (check(g) || now_ms() > deadline) return g;
    usleep(2000);
  }
}

Atom x_looker::atom(const char* name) const { return XInternAtom(display_, name, False); }

void x_looker::send_protocol(Window w, const char* protocol) const {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atom("WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(atom(protocol));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, w, False, NoEventMask, &ev);
  XSync(display_, False);
}

std::string x_looker::string_property(Window w, const char* name, const char* type) const {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(display_, w, atom(name), 0, 4096, False, atom(type), &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 8 && actual == atom(type)) {
    out.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::vector<long> x_looker::long_property(Window w, const char* name, const char* type) const {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(display_, w, atom(name), 0, 4096, False, atom(type), &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && actual == atom(type)) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::vector<int> dark_columns(const screen_grab& g, int from, int to) {
  std::vector<int> columns;
  for (int x = from; x < to; ++x)
    for (int y = 0; y < g.height; ++y)
      if (is_dark(g.at(x, y))) {
        columns.push_back(x);
        break;
      }
  return columns;
}

int first_dark_column(const screen_grab& g, int from, int to) {
  for (int x = from; x < to; ++x)
    for (int y = 0; y < g.height; ++y)
      if (is_dark(g.at(x, y))) return x;
  return -1;
}

int count_of(const screen_grab& g, uint32_t colour) {
  int n = 0;
  for (uint32_t c : g.colours) n += c == colour;
  return n;
}

bool all_of(const screen_grab& g, uint32_t colour) {
  return g.width > 0 && count_of(g, colour) == g.width * g.height;
}

void expect_progress_field(const bar_row_grabber& bar_row,
                           const std::function<void(long long)>& set_progress,
                           bool two_colours) {
  // Value 0 shows the bar's empty colour, 100 its filled colour; learn both.
  screen_grab empty = bar_row([](const screen_grab&) { return true; });
  uint32_t track = empty.at(50, 0);
  set_progress(100);
  if (::testing::Test::HasFatalFailure()) return;
  screen_grab full = bar_row([&](const screen_grab& g) { return g.at(50, 0) != track; });
  uint32_t fill = full.at(50, 0);
  ASSERT_NE(fill, track) << "progress 100 did not reach the screen";
  int inner = 0, first = -1;
  for (int x = 0; x < 100; ++x)
    if (full.at(x, 0) == fill) {
      if (first < 0) first = x;
      ++inner;
    }
  ASSERT_GE(inner, 80);
  EXPECT_NE(full.at(0, 0), fill) << "no margin on the left";
  EXPECT_NE(full.at(99, 0), fill) << "no margin on the right";

  struct progress_case {
    long long value;
    int least, most;  // filled columns
  };
  const progress_case cases[] = {
      {50, inner / 2 - 1, inner / 2 + 1}, {0, 0, 0},
      {101, inner, inner},                {-5, 0, 0},
      {25, inner / 4 - 1, inner / 4 + 1}, {1000000, inner, inner},
      {99, inner - 2, inner - 1},         {1, 0, 1},
  };
  for (const auto& c : cases) {
    set_progress(c.value);
    if (::testing::Test::HasFatalFailure()) return;
    auto filled = [&](const screen_grab& g) {
      int n = 0;
      for (int x = 0; x < 100; ++x) n += g.at(x, 0) == fill;
      return n;
    };
    auto whole = [&](const screen_grab& g) {
      int n = 0;
      for (int x = 0; x < 100; ++x) n += g.at(x, 0) == fill || g.at(x, 0) == track;
      return n;
    };
    screen_grab g = bar_row([&](const screen_grab& s) {
      return filled(s) >= c.least && filled(s) <= c.most;
    });
    EXPECT_GE(filled(g), c.least) << "value " << c.value;
    EXPECT_LE(filled(g), c.most) << "value " << c.value;
    if (two_colours) {
      EXPECT_EQ(whole(g), inner) << "value " << c.value;
    }
    // Filled from the left end of the bar.
    for (int x = first; x < first + filled(g); ++x)
      EXPECT_EQ(g.at(x, 0), fill) << "value " << c.value << ", column " << x;
  }
}
