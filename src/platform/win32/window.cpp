// The window on the Windows window system: the window class, the top-level window, its
// placement and its messages. The status bar and the images live in status_bar.cpp and
// image.cpp.
//
// Every call that changes what the user sees ends with show_on_screen, so the change is on
// the screen when the call returns and not at some later message. On Windows that is
// GdiFlush alone; Wine needs a wait besides, which it gets only when the program runs there
// (wine.h).
//
// Implements: the window and its events of platform/window.h.
// Depends on: user32, the common controls (version 6, by the manifest every program that
//   links this layer compiles in), the clocks, platform/release.h, window_state.h, wine.h.
// Cannot: open more than one window at a time, or bring it to the front when the system
//   refuses; its task bar button flashes instead.
#include "platform/window.h"

#include "platform/clock.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/release.h"
#include "wide_text.h"
#include "window_state.h"
#include "wine.h"

namespace win32_window {

win32_state win32;

namespace {

const wchar_t* const class_name = L"BenchmarkWindow";

// Title bar with the window menu and its close box, a thin fixed frame: nothing to resize,
// minimise or maximise with. No WS_CLIPCHILDREN: drawing on the client area covers the view
// and the status bar too.
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD window_ex_style = 0;

// Calls of Windows 10 1607 and later, looked up at run time; before, the system's DPI is the
// only one.
template <typename function>
function user32_call(const char* name) {
  return reinterpret_cast<function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

RECT outer_for(int client_width, int client_height, UINT dpi) {
  RECT outer{0, 0, client_width, client_height};
  static const auto adjust_for_dpi =
      user32_call<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (adjust_for_dpi == nullptr ||
      !adjust_for_dpi(&outer, window_style, FALSE, window_ex_style, dpi))
    AdjustWindowRectEx(&outer, window_style, FALSE, window_ex_style);
  return outer;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI: the frame and the status bar take its size, and
      // the client area stays as large as before, in pixels.
      if (win32.win != nullptr && win32.win->hwnd == hwnd) {
        // Where the system suggests, on the monitor the user moved it to.
        lay_out_window(win32.win, reinterpret_cast<const RECT*>(lparam));
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_CLOSE:
      // The close box, Close in the window menu and Alt+F4 all end here. Only the program
      // closes the window; the request waits for the next poll.
      win32.close_requested = true;
      return 0;
    case WM_DESTROY:
      // Also reached when the system destroys the window without our close_window (the
      // program's thread is ending, for instance): later calls must not touch it.
      if (win32.win != nullptr && win32.win->hwnd == hwnd) {
        if (win32.target == target_kind::on_window) {
          win32.target = target_kind::none;
          win32.window_dc = nullptr;
        }
        win32.win->hwnd = nullptr;
        win32.win->status = nullptr;
        win32.win->view = nullptr;
        win32.win->progress.clear();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool ensure_initialised() {
  if (win32.initialised) return true;
  win32.instance = GetModuleHandleW(nullptr);
  win32.under_wine = running_under_wine();

  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A DC of the window's own: drawing on the client area keeps it from start_drawing to
  // stop_drawing, with its pen and brush, instead of taking one from the shared cache.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = win32.instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  win32.window_class = RegisterClassExW(&wc);
  if (win32.window_class == 0) return false;

  win32.initialised = true;
  register_release_step(release_window_system);
  return true;
}

bool window_alive(const window* w) { return w != nullptr && w == win32.win && w->hwnd != nullptr; }

void show_on_screen() {
  // GDI batches calls per thread: GdiFlush hands the batch over, and on Windows that is all
  // it takes. Wine keeps a window's pixels in memory of its own and passes them to the X
  // server only when the thread looks for messages or waits; a wait that wakes for nothing and
  // ends at once does that, and takes no message. On Windows it would be one more system call
  // per plotted value of test 1, so it is made under Wine only.
  GdiFlush();
  if (win32.under_wine) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, 0, 0);
    ++win32.wine_waits;
  }
}

int client_height_for(int asked_height, int bar_height) {
  return bar_height > status_strip ? asked_height + (bar_height - status_strip) : asked_height;
}

window_placement place_window(int client_width, int client_height, UINT dpi, int screen_width,
                              int screen_height) {
  const RECT outer = outer_for(client_width, client_height, dpi);
  window_placement p{0, 0, outer.right - outer.left, outer.bottom - outer.top};
  if (p.width > screen_width) p.width = screen_width;
  if (p.height > screen_height) p.height = screen_height;
  p.left = (screen_width - p.width) / 2;
  p.top = (screen_height - p.height) / 2;
  return p;
}

// The DPI of the primary monitor as the system reports it to this program; 96 where it
// reports none.
UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT dpi_of(HWND hwnd) {
  static const auto dpi_for_window = user32_call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const UINT dpi = dpi_for_window != nullptr ? dpi_for_window(hwnd) : 0;
  return dpi != 0 ? dpi : system_dpi();
}

void lay_out_window(window* w, const RECT* place_at) {
  if (!window_alive(w)) return;
  int bar_height = 0;
  if (w->status != nullptr) {
    // The bar sizes itself for its font at the window's DPI when told that its parent has
    // a size.
    SendMessageW(w->status, WM_SIZE, 0, 0);
    RECT bar;
    GetWindowRect(w->status, &bar);
    bar_height = bar.bottom - bar.top;
  }
  window_placement p =
      place_window(w->asked_width, client_height_for(w->asked_height, bar_height), dpi_of(w->hwnd),
                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (place_at != nullptr) {
    p.left = place_at->left;
    p.top = place_at->top;
  }
  SetWindowPos(w->hwnd, nullptr, p.left, p.top, p.width, p.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client;
  GetClientRect(w->hwnd, &client);
  w->client_width = client.right;
  w->client_height = client.bottom;
  if (w->status != nullptr) SendMessageW(w->status, WM_SIZE, 0, 0);
}

void bring_to_front(HWND hwnd) {
  // The system refuses the foreground to a program that the user has left (switched to
  // another during the console tests, for instance). The window then opens behind; its task
  // bar button flashes until the user comes to it, and the tests go on meanwhile.
  if (win32.set_foreground(hwnd)) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = hwnd;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

}  // namespace win32_window

using namespace win32_window;

window* open_window(int client_width, int client_height, const char* title, int style) {
  (void)style;  // the only style there is: a fixed dialog frame, centred
  if (client_width <= 0 || client_height <= 0) return nullptr;
  if (!ensure_initialised()) return nullptr;
  if (win32.win != nullptr) return nullptr;  // one benchmark window at a time

  // Placed first by the system's DPI; once the window exists, it is sized again for the DPI
  // of the monitor it is on, before it shows.
  const window_placement p = place_window(client_width, client_height, system_dpi(),
                                          GetSystemMetrics(SM_CXSCREEN),
                                          GetSystemMetrics(SM_CYSCREEN));

  std::wstring wide_title = wide(title);
  HWND hwnd = CreateWindowExW(window_ex_style, class_name, wide_title.c_str(), window_style, p.left,
                              p.top, p.width, p.height, nullptr, nullptr, win32.instance, nullptr);
  if (hwnd == nullptr) return nullptr;

  window* w = new window{};
  w->hwnd = hwnd;
  w->asked_width = client_width;
  w->asked_height = client_height;
  win32.win = w;
  win32.close_requested = false;
  lay_out_window(w);

  ShowWindow(hwnd, SW_SHOW);
  bring_to_front(hwnd);
  UpdateWindow(hwnd);
  show_on_screen();
  return w;
}

void close_window(window* w) {
  if (w == nullptr || w != win32.win) return;
  if (win32.target == target_kind::on_window) stop_drawing();
  if (w->hwnd != nullptr) DestroyWindow(w->hwnd);  // the status bar and the view with it
  forget_status_bar(w);
  forget_view(w);
  win32.win = nullptr;
  win32.close_requested = false;
  delete w;
}

int poll_window_event() {
  if (win32.close_requested) {
    win32.close_requested = false;
    return WINDOW_EVENT_CLOSE;
  }
  if (!win32.initialised) return 0;
  // One look at the queue in every call: at most one message, translated and handled.
  MSG message;
  const bool taken = win32.peek_message(&message, nullptr, 0, 0, PM_REMOVE) != 0;
  if (taken) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // A request can also come in a message the system delivered inside PeekMessage.
  if (win32.close_requested) {
    win32.close_requested = false;
    return WINDOW_EVENT_CLOSE;
  }
  return taken ? event_other : 0;
}

void delay_ms(int64_t ms) {
  show_on_screen();
  sleep_ms(ms);  // with the timer resolution raised to 1 ms around it
}

void release_window_system() {
  if (!win32.initialised) return;
  if (win32.win != nullptr) close_window(win32.win);
  stop_drawing();
  while (win32.images != nullptr) {
    image* next = win32.images->next;
    free_image(win32.images);
    win32.images = next;
  }
  release_copy_dc();
  UnregisterClassW(class_name, win32.instance);
  win32 = win32_state{};
}
