// Values per second of each drawing test: the program's own sequencer, plotter and window
// layer against a plain Xlib program doing the same per-pass work, measured in one run on the
// same X server. The figures are printed as ratios; targets: tests 2 to 4 at least 1.5x the
// plain program, test 1 at least 1x. Both look at the connection in every pass, and where a
// system call is dear that look is most of a pass in tests 2 to 4: the program's look is one
// system call (poll), XPending's two (recvmsg, both finding nothing). In test 1 both also send
// every line to the server within its pass: the program with one write and the look that XCB
// makes before it (writev, poll), the plain program with XPending, which sends the line and
// then reads (poll, writev, two recvmsg). Counted with strace -c over --alone runs; the
// ratios swing with the machine's load (on two shared cores with a load of 10: 1.2x to 1.5x
// in test 1, 1.2x to 2.3x in tests 2 to 4).
//
// The plain program, per pass: two clock_gettime(CLOCK_MONOTONIC) readings, one sine, one line
// (into an MIT-SHM XImage with a plain Bresenham loop, or XDrawLine on the window in test 1),
// XPending and at most one XNextEvent; per complete graph XShmPutImage + XSync and a clear of
// the image (test 1: XFillRectangle, sent by the XPending after it).
//
// Usage: drawing_bench [seconds per plain test, default 4]   (on a display, e.g.
// scripts/with-xvfb build/drawing_bench). The program's own tests run their full ten seconds.
//        drawing_bench --alone ours|plain TEST [seconds]   one side of one test alone, its
// values printed, for counting its system calls: strace -c -f build/drawing_bench --alone ...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/window.h"
#include "own_run.h"

namespace {

int64_t now_ns() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// --- The plain Xlib program --------------------------------------------------------------------

struct plain_program {
  Display* d = nullptr;
  Window win = 0;
  GC gc = nullptr;
  XImage* img = nullptr;
  XShmSegmentInfo shm{};
  bool use_shm = false;
  uint32_t* pixels = nullptr;
  int stride = 0;  // pixels per row
  unsigned long rmask = 0, gmask = 0, bmask = 0;
  std::mt19937 random{std::random_device{}()};

  double x = 0, y = 0, y_prev = 0, angle = 0;

  bool open() {
    d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    rmask = visual->red_mask;
    gmask = visual->green_mask;
    bmask = visual->blue_mask;
    win = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 800, 423, 0, 0,
                              WhitePixel(d, screen));
    Atom wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, win, &wm_delete, 1);
    XSelectInput(d, win, ExposureMask | StructureNotifyMask);
    gc = XCreateGC(d, win, 0, nullptr);

    const unsigned depth = static_cast<unsigned>(DefaultDepth(d, screen));
    if (XShmQueryExtension(d)) {
      img = XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &shm, 800, 400);
      if (img != nullptr) {
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * 400,
                           IPC_CREAT | 0600);
        shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        use_shm = XShmAttach(d, &shm);
        XSync(d, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
      }
    }
    if (!use_shm) {
      img = XCreateImage(d, visual, depth, ZPixmap, 0, nullptr, 800, 400, 32, 0);
      img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line), 400));
    }
    if (img->bits_per_pixel != 32) return false;
    pixels = reinterpret_cast<uint32_t*>(img->data);
    stride = img->bytes_per_line / 4;
    return true;
  }

  void show() {
    XMapRaised(d, win);
    XSync(d, False);
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
    }
  }
  void hide() {
    XUnmapWindow(d, win);
    XSync(d, False);
  }

  void close() {
    if (use_shm) {
      XShmDetach(d, &shm);
      XSync(d, False);
      XDestroyImage(img);  // frees the XImage, not the segment
      shmdt(shm.shmaddr);
    } else {
      XDestroyImage(img);
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, win);
    XCloseDisplay(d);
  }

  static unsigned long place(int value, unsigned long mask) {
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long v = static_cast<unsigned long>(value);
    return (bits >= 8 ? v << (bits - 8) : v >> (8 - bits)) << shift;
  }
  unsigned long pixel(int r, int g, int b) const {
    return place(r, rmask) | place(g, gmask) | place(b, bmask);
  }

  void put(int px, int py, uint32_t p) {
    if (px >= 0 && px < 800 && py >= 0 && py < 400) pixels[py * stride + px] = p;
  }
  void line(int x1, int y1, int x2, int y2, uint32_t p) {
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      put(x1, y1, p);
      if (x1 == x2 && y1 == y2) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
  void clear(uint32_t p) {
    for (int row = 0; row < 400; ++row)
      for (int col = 0; col < 800; ++col) pixels[row * stride + col] = p;
  }
  void present() {
    if (use_shm) {
      XShmPutImage(d, win, gc, img, 0, 0, 0, 0, 800, 400, False);
    } else {
      XPutImage(d, win, gc, img, 0, 0, 0, 0, 800, 400);
    }
    XSync(d, False);
  }
  int draw(int low, int high) { return std::uniform_int_distribution<int>{low, high}(random); }

  void plot(int variant) {
    angle += 0.007847;
    int r = 0, g = 0, b = 255;
    if (variant == 4) {
      const double s = std::sin(angle) * 10;
      const int f = draw(5, 19);
      y = s * f + 200;
      b = draw(0, 255);
      g = draw(0, 255);
      r = draw(0, 255);
    } else {
      y = std::sin(angle) * 180 + 200;
    }
    const int x1 = static_cast<int>(std::lrint(x - 1)), y1 = static_cast<int>(std::lrint(400 - y_prev));
    const int x2 = static_cast<int>(std::lrint(x)), y2 = static_cast<int>(std::lrint(400 - y));
    if (variant == 1) {
      // Sent by the XPending that ends the pass, as a straightforward program leaves it.
      XSetForeground(d, gc, pixel(r, g, b));
      XDrawLine(d, win, gc, x1, y1, x2, y2);
    } else {
      line(x1, y1, x2, y2, static_cast<uint32_t>(pixel(r, g, b)));
    }
    y_prev = y;
    if (x < 800) {
      x += variant == 3 ? 0.1 : 1;
      return;
    }
    x = 0;
    if (variant == 1) {
      XSetForeground(d, gc, pixel(255, 255, 255));
      XFillRectangle(d, win, gc, 0, 0, 800, 400);
      return;
    }
    present();
    if (variant == 4) {
      const int bb = draw(0, 255), gg = draw(0, 255), rr = draw(0, 255);
      clear(static_cast<uint32_t>(pixel(rr, gg, bb)));
    } else {
      clear(static_cast<uint32_t>(pixel(255, 255, 255)));
    }
  }

  static int64_t ms() {
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  // Values and nanoseconds of one run of duration_ms.
  struct run_figures {
    int64_t values = 0;
    int64_t ns = 0;
  };
  run_figures run(int variant, int64_t duration_ms) {
    show();
    x = y = y_prev = angle = 0;
    if (variant != 1) clear(static_cast<uint32_t>(pixel(255, 255, 255)));
    int64_t total = 0, this_second = 0;
    const int64_t start_ns = now_ns();
    const int64_t start = ms();
    int64_t second_start = start;
    for (;;) {
      if (ms() - second_start < 1000) {
        ++this_second;
      } else {
        this_second = 0;
        second_start = ms();
      }
      if (ms() - start < duration_ms) {
        ++total;
        plot(variant);
      } else {
        break;
      }
      if (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
      }
    }
    const int64_t end_ns = now_ns();
    hide();
    return {total, end_ns - start_ns};
  }
};

}  // namespace

namespace {

// One side of one test, alone, for counting its system calls (strace -c): the values it
// plotted are printed, so that the calls can be divided by them.
int run_alone(plain_program& plain, const char* side, int k, int64_t plain_ms) {
  double values = 0;
  if (std::strcmp(side, "ours") == 0) {
    ours_values_per_second(k);
    values = static_cast<double>(values_total);
  } else if (std::strcmp(side, "plain") == 0) {
    values = static_cast<double>(plain.run(k, plain_ms).values);
  } else {
    std::fprintf(stderr, "drawing_bench: --alone takes ours or plain\n");
    return 2;
  }
  std::printf("%s test %d: %.0f values\n", side, k, values);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool alone = argc > 3 && std::strcmp(argv[1], "--alone") == 0;
  const int alone_test = alone ? std::atoi(argv[3]) : 0;
  if (alone && (alone_test < 1 || alone_test > 4)) {
    std::fprintf(stderr, "drawing_bench: --alone ours|plain TEST (1 to 4) [seconds]\n");
    return 2;
  }
  const char* seconds = alone ? (argc > 4 ? argv[4] : nullptr) : (argc > 1 ? argv[1] : nullptr);
  const int64_t plain_ms = seconds != nullptr ? std::atoll(seconds) * 1000 : 4000;
  plain_program plain;
  if (!plain.open()) {
    std::fprintf(stderr,
                 "drawing_bench: no usable X display (set DISPLAY, e.g. run it under "
                 "scripts/with-xvfb)\n");
    return 1;
  }
  if (!open_benchmark_window()) {
    std::fprintf(stderr, "drawing_bench: the benchmark window could not be opened\n");
    return 1;
  }
  if (alone) {
    const int status = run_alone(plain, argv[2], alone_test, plain_ms);
    plain.close();
    release_window_system();
    return status;
  }

  const char* const names[4] = {"test 1 (window)", "test 2 (backbuffer)",
                                "test 3 (backbuffer, x10)", "test 4 (noise)"};
  const double targets[4] = {1.0, 1.5, 1.5, 1.5};
  double ours[4], base[4];
  // Each test: half of the plain run, the program's run, the other half of the plain run, so
  // that both meet about the same load on a shared machine.
  for (int k = 1; k <= 4; ++k) {
    const plain_program::run_figures before = plain.run(k, plain_ms / 2);
    ours[k - 1] = ours_values_per_second(k);
    const plain_program::run_figures after = plain.run(k, plain_ms - plain_ms / 2);
    base[k - 1] = static_cast<double>(before.values + after.values) * 1e9 /
                  static_cast<double>(before.ns + after.ns);
    std::printf("%-26s ours %10.0f values/s   plain Xlib %10.0f values/s   ratio %5.2fx "
                "(target >= %.1fx)\n",
                names[k - 1], ours[k - 1], base[k - 1], ours[k - 1] / base[k - 1],
                targets[k - 1]);
    std::fflush(stdout);
  }
  std::printf("(%s; the program's tests run 10 s each, the plain ones %lld s around them)\n",
              plain.use_shm ? "plain program with MIT-SHM" : "plain program without MIT-SHM",
              static_cast<long long>(plain_ms / 1000));

  plain.close();
  release_window_system();
  return 0;
}
