// How the window layer's two hot calls compare with what plain Xlib would do, measured in one
// run on the same X server, as ratios (the machine may be busy; the ratio is what counts):
//   poll_window_event with nothing pending  vs  XPending          target: at least 1.5x cheaper
//     (both look at the connection: the layer with one system call, XPending with two)
//   set_image_view of an 800x400 image      vs  XPutImage + XSync target: at least 3x faster
// Usage: window_bench (on a display, e.g. scripts/with-xvfb build/window_bench)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/window.h"

namespace {

int64_t now_ns() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

template <typename F>
double ns_per_call(int calls, F&& f) {
  int64_t start = now_ns();
  for (int i = 0; i < calls; ++i) f();
  return static_cast<double>(now_ns() - start) / calls;
}

}  // namespace

int main() {
  // A second connection plays the plain Xlib program.
  Display* plain = XOpenDisplay(nullptr);
  if (plain == nullptr) {
    std::fprintf(stderr, "window_bench: no X display (set DISPLAY, e.g. run it under scripts/with-xvfb)\n");
    return 1;
  }
  window* w = open_window(800, 423, "window_bench", WINDOW_FIXED_DIALOG);
  image* img = create_image(800, 400);
  if (w == nullptr || img == nullptr || !create_image_view(0, 0, 800, 400, img)) {
    std::fprintf(stderr, "window_bench: the window could not be opened\n");
    return 1;
  }
  start_drawing(img);
  for (int y = 0; y < 400; y += 4) draw_line(0, y, 799, 399 - y, rgb(y % 256, 100, 200));
  stop_drawing();
  while (poll_window_event() != 0) {
  }

  int screen = DefaultScreen(plain);
  Window target = XCreateSimpleWindow(plain, RootWindow(plain, screen), 0, 0, 800, 400, 0, 0, 0);
  XMapWindow(plain, target);
  XSync(plain, False);
  GC gc = XCreateGC(plain, target, 0, nullptr);
  XImage* picture = XCreateImage(plain, DefaultVisual(plain, screen),
                                 static_cast<unsigned>(DefaultDepth(plain, screen)), ZPixmap, 0,
                                 nullptr, 800, 400, 32, 0);
  picture->data = static_cast<char*>(std::calloc(static_cast<size_t>(picture->bytes_per_line), 400));
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) XPutPixel(picture, x, y, static_cast<unsigned long>(x * y));

  // Each side's best round: the figure least disturbed by other work on the machine.
  const int rounds = 9;
  double best_poll = 1e300, best_pending = 1e300, best_view = 1e300, best_put = 1e300;
  volatile int sink = 0;
  for (int r = 0; r < rounds; ++r) {
    best_poll = std::min(best_poll, ns_per_call(200000, [&] { sink = sink + poll_window_event(); }));
    best_pending = std::min(best_pending, ns_per_call(200000, [&] { sink = sink + XPending(plain); }));

    // As in the drawing tests: the image is cleared and drawn on between hand-overs (not
    // timed); only the hand-over is.
    const int presents = 60;
    int64_t view_total = 0;
    for (int i = 0; i < presents; ++i) {
      start_drawing(img);
      draw_box(0, 0, 800, 400, rgb(255, 255, 255));
      for (int x = 1; x < 800; ++x) draw_line(x - 1, (x * 7 + i) % 400, x, (x * 7 + 7 + i) % 400, rgb(0, 0, 255));
      stop_drawing();
      int64_t start = now_ns();
      set_image_view(img);
      view_total += now_ns() - start;
    }
    best_view = std::min(best_view, static_cast<double>(view_total) / presents);
    best_put = std::min(best_put, ns_per_call(presents, [&] {
      XPutImage(plain, target, gc, picture, 0, 0, 0, 0, 800, 400);
      XSync(plain, False);
    }));
  }

  std::printf("poll_window_event, nothing pending: %8.1f ns   XPending:        %8.1f ns   "
              "ratio %5.1fx (target >= 1.5x)\n",
              best_poll, best_pending, best_pending / best_poll);
  std::printf("set_image_view 800x400:             %8.1f us   XPutImage+XSync: %8.1f us   "
              "ratio %5.1fx (target >= 3x)\n",
              best_view / 1000, best_put / 1000, best_put / best_view);
  std::printf("(best of %d rounds each, both sides measured alternately in the same run)\n", rounds);

  XDestroyImage(picture);
  XFreeGC(plain, gc);
  XCloseDisplay(plain);
  release_window_system();
  return 0;
}
