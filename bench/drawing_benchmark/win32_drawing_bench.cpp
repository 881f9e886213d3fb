// Values per second of each drawing test under Windows (or Wine): the program's own sequencer,
// plotter and window layer against a straightforward Win32 program doing the same per-pass
// work, measured in one run on the same display, printed as ratios. Targets: tests 2 to 4 at
// least 1x the plain program: both make the same PeekMessage in every pass. Under Wine that
// look is a round trip to the Wine server, tens of microseconds, and nearly all of a pass: the
// ratios there swing around 1x with the machine's load (0.4x to 1.6x measured) and say little.
// Test 1 has no target: both put every line on the screen at once, and that costs the same call
// into the window system in both (under Wine the program also waits for each line to reach the
// X server, see window.cpp).
//
// The plain program, per pass: two GetTickCount64 readings, one sine, one MoveToEx + LineTo
// (on a memory DC holding the backbuffer, or on the window's DC in test 1), and PeekMessage
// with at most one message dispatched; per complete graph a BitBlt of the backbuffer to the
// window and a PatBlt that clears it (test 1: a PatBlt on the window).
//
// Then the cost of an idle poll_window_event against an idle PeekMessage (the poll is one
// PeekMessage: the ratio shows what the layer adds, about 1x), and how soon a close request
// posted by another thread is seen by a thread that keeps polling.
//
// Usage: drawing_bench.exe [seconds per plain test, default 4]
//   e.g. scripts/with-wine build/wineprefix build-windows/drawing_bench.exe
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/window.h"
#include "own_run.h"

namespace {

int64_t now_ns() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<int64_t>(static_cast<double>(c.QuadPart) * 1e9 /
                              static_cast<double>(frequency));
}

// --- The plain Win32 program ----------------------------------------------------------------

struct plain_program {
  HWND hwnd = nullptr;
  HDC window_dc = nullptr;
  HDC memory_dc = nullptr;
  HBITMAP backbuffer = nullptr;
  std::mt19937 random{std::random_device{}()};
  double x = 0, y = 0, y_prev = 0, angle = 0;

  bool open() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"PlainBenchmarkWindow";
    if (RegisterClassExW(&wc) == 0) return false;
    RECT r{0, 0, 800, 423};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRect(&r, style, FALSE);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"plain", style, 0, 0, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd == nullptr) return false;
    window_dc = GetDC(hwnd);
    memory_dc = CreateCompatibleDC(window_dc);
    backbuffer = CreateCompatibleBitmap(window_dc, 800, 400);
    SelectObject(memory_dc, backbuffer);
    for (HDC dc : {window_dc, memory_dc}) {
      SelectObject(dc, GetStockObject(DC_PEN));
      SelectObject(dc, GetStockObject(DC_BRUSH));
    }
    return true;
  }
  void close() {
    DeleteDC(memory_dc);
    DeleteObject(backbuffer);
    ReleaseDC(hwnd, window_dc);
    DestroyWindow(hwnd);
  }
  void show(bool on) {
    ShowWindow(hwnd, on ? SW_SHOW : SW_HIDE);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  static void fill(HDC dc, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    PatBlt(dc, 0, 0, 800, 400, PATCOPY);
  }
  int draw(int low, int high) { return std::uniform_int_distribution<int>{low, high}(random); }

  void plot(int variant) {
    angle += 0.007847;
    COLORREF colour = RGB(0, 0, 255);
    if (variant == 4) {
      const double s = std::sin(angle) * 10;
      const int f = draw(5, 19);
      y = s * f + 200;
      const int b = draw(0, 255), g = draw(0, 255), r = draw(0, 255);
      colour = RGB(r, g, b);
    } else {
      y = std::sin(angle) * 180 + 200;
    }
    HDC dc = variant == 1 ? window_dc : memory_dc;
    SetDCPenColor(dc, colour);
    MoveToEx(dc, static_cast<int>(std::lrint(x - 1)), static_cast<int>(std::lrint(400 - y_prev)),
             nullptr);
    LineTo(dc, static_cast<int>(std::lrint(x)), static_cast<int>(std::lrint(400 - y)));
    y_prev = y;
    if (x < 800) {
      x += variant == 3 ? 0.1 : 1;
      return;
    }
    x = 0;
    if (variant == 1) {
      fill(window_dc, RGB(255, 255, 255));
      return;
    }
    BitBlt(window_dc, 0, 0, 800, 400, memory_dc, 0, 0, SRCCOPY);
    if (variant == 4) {
      const int b = draw(0, 255), g = draw(0, 255), r = draw(0, 255);
      fill(memory_dc, RGB(r, g, b));
    } else {
      fill(memory_dc, RGB(255, 255, 255));
    }
  }

  struct run_figures {
    int64_t values = 0;
    int64_t ns = 0;
  };
  run_figures run(int variant, int64_t duration_ms) {
    show(true);
    x = y = y_prev = angle = 0;
    if (variant != 1) fill(memory_dc, RGB(255, 255, 255));
    int64_t total = 0, this_second = 0;
    const int64_t start_ns = now_ns();
    const int64_t start = static_cast<int64_t>(GetTickCount64());
    int64_t second_start = start;
    for (;;) {
      if (static_cast<int64_t>(GetTickCount64()) - second_start < 1000) {
        ++this_second;
      } else {
        this_second = 0;
        second_start = static_cast<int64_t>(GetTickCount64());
      }
      if (static_cast<int64_t>(GetTickCount64()) - start < duration_ms) {
        ++total;
        plot(variant);
      } else {
        break;
      }
      MSG m;
      if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    const int64_t end_ns = now_ns();
    show(false);
    return {total, end_ns - start_ns};
  }
};

// --- Polling ------------------------------------------------------------------------------

void idle_costs() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  while (poll_window_event() != 0) {
  }
  const int polls = 20000, peeks = 20000;
  int64_t start = now_ns();
  int events = 0;
  for (int i = 0; i < polls; ++i) events += poll_window_event();
  const double poll_ns = static_cast<double>(now_ns() - start) / polls;
  start = now_ns();
  for (int i = 0; i < peeks; ++i) events += PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
  const double peek_ns = static_cast<double>(now_ns() - start) / peeks;
  std::printf(
      "idle poll_window_event %8.1f ns   idle PeekMessage %8.1f ns   ratio %6.1fx "
      "(%d messages came in between)\n",
      poll_ns, peek_ns, peek_ns / poll_ns, events);
}

// How long after another thread posts Close from the window menu a polling thread sees 16.
void close_latency(HWND hwnd) {
  std::vector<double> latencies;
  for (int i = 0; i < 20; ++i) {
    int64_t posted = 0;
    std::thread closer([&] {
      Sleep(5 + i % 7);
      posted = now_ns();
      PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    const int64_t limit = now_ns() + 2000000000;
    int64_t seen = 0;
    while (now_ns() < limit) {
      if (poll_window_event() == WINDOW_EVENT_CLOSE) {
        seen = now_ns();
        break;
      }
    }
    closer.join();
    latencies.push_back(seen != 0 ? static_cast<double>(seen - posted) / 1e6 : 2000.0);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("close request seen after %.2f ms (median), %.2f ms (max) of 20\n",
              latencies[latencies.size() / 2], latencies.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t plain_ms = argc > 1 ? std::atoll(argv[1]) * 1000 : 4000;
  plain_program plain;
  if (!plain.open()) {
    std::fprintf(stderr, "drawing_bench: no window can be opened (no display?)\n");
    return 1;
  }
  if (!open_benchmark_window()) {
    std::fprintf(stderr, "drawing_bench: the benchmark window could not be opened\n");
    return 1;
  }

  const char* const names[4] = {"test 1 (window)", "test 2 (backbuffer)",
                                "test 3 (backbuffer, x10)", "test 4 (noise)"};
  const char* const targets[4] = {"no target", "target >= 1x", "target >= 1x", "target >= 1x"};
  for (int k = 1; k <= 4; ++k) {
    // Half of the plain run, the program's run, the other half: both meet the same load.
    const plain_program::run_figures before = plain.run(k, plain_ms / 2);
    const double ours = ours_values_per_second(k);
    const plain_program::run_figures after = plain.run(k, plain_ms - plain_ms / 2);
    const double base = static_cast<double>(before.values + after.values) * 1e9 /
                        static_cast<double>(before.ns + after.ns);
    std::printf("%-26s ours %10.0f values/s   plain Win32 %10.0f values/s   ratio %5.2fx (%s)\n",
                names[k - 1], ours, base, ours / base, targets[k - 1]);
    std::fflush(stdout);
  }
  std::printf("(the program's tests run 10 s each, the plain ones %lld s around them)\n",
              static_cast<long long>(plain_ms / 1000));

  idle_costs();
  close_latency(FindWindowW(nullptr, L"Vantor 2D-Drawing-Test"));
  plain.close();
  release_window_system();
  return 0;
}
