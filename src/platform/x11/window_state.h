// The one state struct of the X11 window layer and the helpers its files share: window.cpp
// (connection, window, events), status_bar.cpp, image.cpp (images, the view and drawing).
// Helpers shared by these files are declared here, in x11_window; a helper used by one file
// only stays in an anonymous namespace there.
//
// Implements: nothing of its own; the layer's state (x11) and shared helpers.
// Depends on: Xlib, Xft, MIT-SHM headers; platform/raster.h and platform/window.h.
// Cannot: be included outside the X11 layer: the program never sees the X headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/window.h"

namespace x11_window {

// Where the red, green and blue bits of a pixel value lie.
struct pixel_layout {
  int shift[3];
  int bits[3];
  bool swap;  // the pixel's bytes are stored in the opposite order to this machine's
};

// The program's own colour packing (red in the low byte), used for pixels that the server
// never sees directly.
constexpr pixel_layout colour_layout = {{0, 8, 16}, {8, 8, 8}, false};

constexpr int status_bar_height = 23;
constexpr uint32_t face_colour = rgb(0xF0, 0xF0, 0xF0);
constexpr uint32_t separator_colour = rgb(0xA0, 0xA0, 0xA0);
constexpr uint32_t bar_frame_colour = rgb(0xBC, 0xBC, 0xBC);
constexpr uint32_t bar_track_colour = rgb(0xE6, 0xE6, 0xE6);
constexpr uint32_t bar_fill_colour = rgb(0x06, 0xB0, 0x25);
// The progress bar keeps this many pixels free on each side of its field.
constexpr int bar_margin = 3;
constexpr int text_indent = 4;

// Codes of window-system messages other than the close request; the program only tells
// 0 and WINDOW_EVENT_CLOSE apart.
constexpr int event_other = 1;

// How long a hand-over to the view looks for the server's answer before it sleeps for it.
constexpr int64_t present_spin_limit_ns = 20000000;

}  // namespace x11_window

struct status_field {
  int width;
  bool progress;
  std::string text;
  int64_t value;
};

struct window {
  Window id;
  int client_width, client_height;
  uint32_t draw_gc;  // XCB's: drawing on the client area, over the child windows
  GC plain_gc;  // filling pixmaps, putting images
  uint32_t draw_colour;
  bool draw_colour_set;

  Window view;
  int view_width, view_height;
  Pixmap view_pixmap;  // the view's own copy, for images without shared buffers
  int view_pixmap_width, view_pixmap_height;
  Pixmap view_background;  // what the view shows now

  Window status;
  Pixmap status_pixmap;
  XftDraw* status_draw;
  int status_y, status_height;
  std::vector<status_field> fields;
};

// A shared memory segment seen by the server both as an image and as a pixmap.
struct shared_buffer {
  XShmSegmentInfo segment;
  XImage* ximage;
  Pixmap pixmap;
};

struct image {
  int width, height;
  raster_target raster;  // where draws go
  x11_window::pixel_layout layout;   // of raster's pixels
  size_t bytes;          // of one buffer of pixels

  // Three shared buffers that take turns (see the top of image.cpp), or none.
  bool flipping;
  shared_buffer buffers[3];
  int drawing, showing;  // indexes into buffers; showing is -1 before the first hand-over
  bool stale;            // the image's pixels are still only in buffers[showing]

  // Otherwise one image that is put into the view's own pixmap.
  XImage* ximage;  // null without a display
  bool direct;     // ximage's data are raster's pixels; else converted when handed over
  XShmSegmentInfo shm;
  bool shm_attached;

  image* next;
};

namespace x11_window {

enum class target_kind { none, on_image, on_window };

// Everything the layer holds, in one place.
struct x11_state {
  Display* display = nullptr;
  bool broken = false;  // the connection is gone: no more X calls
  int screen = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  bool own_colormap = false;
  pixel_layout layout{};  // of the visual's pixel values
  bool shm = false;
  bool shm_pixmaps = false;

  Atom wm_protocols, wm_delete_window, net_wm_name, utf8_string, motif_wm_hints,
      net_frame_extents, net_request_frame_extents, net_supported, net_supporting_wm_check,
      net_active_window, net_wm_icon_name;

  XftFont* font = nullptr;
  XftColor text_colour{};
  bool text_colour_set = false;

  window* win = nullptr;
  image* images = nullptr;  // newest first

  target_kind target = target_kind::none;
  image* target_image = nullptr;

  // Bytes the connection had read when poll_window_event last had Xlib take in everything
  // read: while the count stays the same, whatever has arrived since is still in the socket.
  uint64_t read_at_last_look = 0;
  // Drawing on the window was sent since poll_window_event was last called, and XCB looked
  // for input on the way (see send_drawing in image.cpp).
  bool looked_while_sending = false;
  // For the tests of the layer: how often poll_window_event has looked at the connection.
  int64_t connection_looks = 0;

  bool trapping = false;
  int trapped_error = 0;
};

extern x11_state x11;

// window.cpp
bool ensure_display();
bool usable();
uint32_t make_pixel(const pixel_layout& layout, uint32_t colour);
bool host_is_big_endian();
unsigned long to_pixel(uint32_t colour);
int64_t coarse_now_ns();
void round_trip(Display* d);

// status_bar.cpp
void fill(Drawable d, GC gc, uint32_t colour, int left, int top, int width, int height);
void destroy_status_bar(window* w);

// image.cpp
void free_image(image* img);
void destroy_view(window* w);

}  // namespace x11_window
