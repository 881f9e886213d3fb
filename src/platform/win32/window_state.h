// The one state struct of the Windows window layer and the helpers its files share:
// window.cpp (the window, its class and messages), status_bar.cpp, image.cpp (images, the
// view and drawing). Helpers shared by these files are declared here, in win32_window; a
// helper used by one file only stays in an anonymous namespace there.
//
// Implements: nothing of its own; the layer's state (win32) and shared helpers.
// Depends on: windows.h, platform/raster.h and platform/window.h.
// Cannot: be included outside the Windows window layer: the program never sees windows.h.
#pragma once

#include <windows.h>

#include <string>

#include <cstdint>
#include <vector>

#include "platform/raster.h"
#include "platform/window.h"

struct window {
  HWND hwnd;  // null once the system has destroyed the window behind our back
  int client_width, client_height;
  int asked_width, asked_height;  // the client size the program asked for

  HWND view;           // STATIC with SS_BITMAP
  HBITMAP view_bitmap;  // the view's own copy of the last image handed to it
  int view_width, view_height;

  HWND status;
  HFONT status_font;             // the bar's text as at 100 %, or null
  std::vector<int> field_right;  // right edge of each field
  std::vector<HWND> progress;    // a progress bar per field, or null
};

struct image {
  int width, height;
  HBITMAP dib;           // 32-bit DIB section; raster's pixels are its bits
  raster_target raster;  // rows top first
  image* next;
};

namespace win32_window {

// The status bar's progress bars keep this many pixels free on each side of their field.
constexpr int bar_margin = 3;

// The rows the program leaves for the status bar at the bottom of the client area it asks for
// (423 rows under an 800 x 400 drawing). At a higher DPI the common controls make the bar
// taller (its borders and margins grow with the monitor's scale); the window then grows by the
// difference, so that the bar never covers a row above these. The bar's text keeps its size
// of 100 %, as every other pixel of the window does: the fields have fixed widths in pixels,
// and a scaled text no longer fits them ("123456 Werte/sek" is cut at 150 %).
constexpr int status_strip = 23;

// The client height for a window asked for asked_height rows whose status bar is bar_height
// rows tall (0: no bar).
int client_height_for(int asked_height, int bar_height);

// Where a window goes on the screen: its outer rectangle.
struct window_placement {
  int left, top, width, height;
};

// The outer rectangle of a window of the layer's style around a client area of the given
// size, for a monitor of dpi dots per inch: centred on a screen of screen_width x
// screen_height, and cut down to it where it is larger.
window_placement place_window(int client_width, int client_height, UINT dpi, int screen_width,
                              int screen_height);

// Codes of window messages other than the close request; the program only tells 0 and
// WINDOW_EVENT_CLOSE apart.
constexpr int event_other = 1;

enum class target_kind { none, on_image, on_window };

// Everything the layer holds, in one place.
struct win32_state {
  bool initialised = false;  // window class registered, common controls loaded
  HINSTANCE instance = nullptr;
  ATOM window_class = 0;

  window* win = nullptr;
  image* images = nullptr;  // newest first
  bool close_requested = false;

  target_kind target = target_kind::none;
  image* target_image = nullptr;
  HDC window_dc = nullptr;  // the window's own DC (CS_OWNDC) while drawing on it

  HDC copy_dc = nullptr;  // a memory DC for handing images to the view

  // Under Wine every visible change also needs a wait to reach the X server (show_on_screen).
  bool under_wine = false;

  // Seams for the tests of the layer: the waits made for Wine so far, the foreground request,
  // which the system may refuse, and the look at the message queue.
  int64_t wine_waits = 0;
  BOOL(WINAPI* set_foreground)(HWND) = SetForegroundWindow;
  BOOL(WINAPI* peek_message)(LPMSG, HWND, UINT, UINT, UINT) = PeekMessageW;
};

// The DPI of the monitor the window is on (96 where the system cannot tell per window).
UINT dpi_of(HWND hwnd);

// Sizes the window for its client area as asked and its status bar's real height at its
// monitor's DPI, centred as when it opened (or with its top left corner at place_at's); the
// status bar lies along the new bottom edge.
void lay_out_window(window* w, const RECT* place_at = nullptr);

extern win32_state win32;

// window.cpp
bool ensure_initialised();
bool window_alive(const window* w);
// Puts everything drawn so far on the screen before it returns, without handling a message.
void show_on_screen();
// Activates the window; where the system refuses, flashes its task bar button instead.
void bring_to_front(HWND hwnd);

// status_bar.cpp
void forget_status_bar(window* w);

// image.cpp
void free_image(image* img);
void forget_view(window* w);
void release_copy_dc();

// A 32-bit DIB pixel (blue in the low byte) for a colour packed by rgb (red in the low byte).
constexpr uint32_t dib_pixel(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace win32_window
