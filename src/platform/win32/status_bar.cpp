// The status bar on the Windows window system: the common controls' status bar with one part
// per field, and a progress bar control laid into a field when it shows a value. Each call
// repaints what it changed and flushes, so the change shows even while the program does not
// poll (the pause after the set-up, for instance).
//
// Implements: the status bar of platform/window.h.
// Depends on: the common controls' status bar and progress bar, window_state.h.
// Cannot: choose its own look: the fields and the progress bar look as the common controls
//   draw them (themed on Windows, plain under Wine).
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "wide_text.h"
#include "window_state.h"

namespace win32_window {

namespace {

// The smallest height a status bar may have here.
constexpr int status_min_height = 18;

bool has_status_bar(const window* w) { return window_alive(w) && w->status != nullptr; }

bool valid_field(const window* w, int field) {
  return field >= 0 && static_cast<size_t>(field) < w->field_right.size();
}

// The font the status bar has at 100 %: the system's status font for 96 DPI. Before Windows 10
// 1607 there is one DPI for the whole system, and its font is scaled down to 96.
HFONT font_of_100_percent(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using for_dpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  static const auto parameters_for_dpi = reinterpret_cast<for_dpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  if (parameters_for_dpi == nullptr ||
      !parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 96)) {
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return nullptr;
    metrics.lfStatusFont.lfHeight = MulDiv(metrics.lfStatusFont.lfHeight, 96, static_cast<int>(dpi));
  }
  return CreateFontIndirectW(&metrics.lfStatusFont);
}

void show_now(HWND control) {
  UpdateWindow(control);
  show_on_screen();
}

}  // namespace

void forget_status_bar(window* w) {
  w->status = nullptr;
  if (w->status_font != nullptr) DeleteObject(w->status_font);
  w->status_font = nullptr;
  w->field_right.clear();
  w->progress.clear();
}

}  // namespace win32_window

using namespace win32_window;

bool create_status_bar(window* w) {
  if (!window_alive(w)) return false;
  if (w->status != nullptr) return true;
  // No size grip: the window cannot be resized.
  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                w->hwnd, nullptr, win32.instance, nullptr);
  if (status == nullptr) return false;
  SendMessageW(status, SB_SETMINHEIGHT, status_min_height, 0);
  w->status_font = font_of_100_percent(dpi_of(w->hwnd));
  if (w->status_font != nullptr)
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(w->status_font), FALSE);
  // The bar lays itself along the bottom edge, as tall as its font needs; the window grows by
  // what it needs beyond the rows left for it.
  w->status = status;
  lay_out_window(w);
  // Without parts the bar would show one part over the whole width; fields come one by one.
  int none = 0;
  SendMessageW(status, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(&none));
  show_now(status);
  return true;
}

void add_status_field(int width) {
  window* w = win32.win;
  if (!has_status_bar(w) || width < 0) return;
  int left = w->field_right.empty() ? 0 : w->field_right.back();
  w->field_right.push_back(left + width);
  w->progress.push_back(nullptr);
  SendMessageW(w->status, SB_SETPARTS, static_cast<WPARAM>(w->field_right.size()),
               reinterpret_cast<LPARAM>(w->field_right.data()));
  show_now(w->status);
}

void set_status_text(int field, const char* text) {
  window* w = win32.win;
  if (!has_status_bar(w) || !valid_field(w, field)) return;
  HWND& bar = w->progress[static_cast<size_t>(field)];
  if (bar != nullptr) {
    DestroyWindow(bar);
    bar = nullptr;
  }
  const std::wstring wide_text = wide(text);
  SendMessageW(w->status, SB_SETTEXTW, static_cast<WPARAM>(field),
               reinterpret_cast<LPARAM>(wide_text.c_str()));
  show_now(w->status);
}

void set_status_progress(int field, int64_t value) {
  window* w = win32.win;
  if (!has_status_bar(w) || !valid_field(w, field)) return;
  HWND& bar = w->progress[static_cast<size_t>(field)];
  if (bar == nullptr) {
    RECT part;
    if (!SendMessageW(w->status, SB_GETRECT, static_cast<WPARAM>(field),
                      reinterpret_cast<LPARAM>(&part)))
      return;
    SendMessageW(w->status, SB_SETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(L""));
    InflateRect(&part, -bar_margin, -bar_margin);
    bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH,
                          part.left, part.top, part.right - part.left, part.bottom - part.top,
                          w->status, nullptr, win32.instance, nullptr);
    if (bar == nullptr) return;
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  }
  int position = value <= 0 ? 0 : (value >= 100 ? 100 : static_cast<int>(value));
  // A themed bar glides towards a higher position over a while, but jumps to a lower one:
  // stepping past the value and back shows it at once.
  if (position < 100) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position + 1), 0);
  }
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  show_now(bar);
}
