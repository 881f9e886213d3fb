// The window, status bar, images and drawing on an X server: Xlib for the window, MIT-SHM to
// hand images to the server without copying them through the socket, Xft for the status text.
//
// Both the image view and the status bar keep their picture in a server-side pixmap that is
// the background of their child window. The server repaints an exposed part from it on its
// own, so the window looks right even while the program is busy and not polling.
//
// Handing an image to the view is the hot path of the drawing tests. Where the server can
// share pixmaps with us, an image has three shared buffers: the one the program draws into,
// the one the view shows (the view's background), and a spare. A hand-over makes the drawn
// buffer the view's background and the spare the new drawing buffer, so the view never
// changes when the program draws on, and the server copies the picture only once, onto the
// screen. The new drawing buffer receives the image's pixels only when they are needed: the
// drawing tests clear the whole image after every hand-over, and then no copy is made at all.
#include "platform/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/raster.h"
#include "platform/release.h"
#include "platform/terminal.h"

namespace {

// Where the red, green and blue bits of a pixel value lie.
struct pixel_layout {
  int shift[3];
  int bits[3];
  bool swap;  // the pixel's bytes are stored in the opposite order to this machine's
};

// The program's own colour packing (red in the low byte), used for pixels that the server
// never sees directly.
constexpr pixel_layout colour_layout = {{0, 8, 16}, {8, 8, 8}, false};

uint32_t make_pixel(const pixel_layout& layout, uint32_t colour) {
  uint32_t pixel = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t v = (colour >> (8 * c)) & 0xFF;
    int bits = layout.bits[c];
    v = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
    pixel |= v << layout.shift[c];
  }
  if (layout.swap) pixel = __builtin_bswap32(pixel);
  return pixel;
}

pixel_layout layout_of_masks(unsigned long red, unsigned long green, unsigned long blue) {
  pixel_layout layout{};
  unsigned long masks[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    unsigned long m = masks[c];
    layout.shift[c] = m ? __builtin_ctzl(m) : 0;
    layout.bits[c] = __builtin_popcountl(m);
  }
  return layout;
}

bool host_is_big_endian() {
  const uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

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

// How often poll_window_event looks at the connection when Xlib's queue is empty. Far shorter
// than anything a user notices; long enough that almost every poll is a memory read.
constexpr int64_t poll_interval_ns = 1000000;

// How long a hand-over to the view looks for the server's answer before it sleeps for it.
constexpr int64_t present_spin_limit_ns = 20000000;

}  // namespace

struct status_field {
  int width;
  bool progress;
  std::string text;
  int64_t value;
};

struct window {
  Window id;
  int client_width, client_height;
  GC draw_gc;   // drawing on the client area, over the child windows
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
  pixel_layout layout;   // of raster's pixels
  size_t bytes;          // of one buffer of pixels

  // Three shared buffers that take turns (see the top of this file), or none.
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

namespace {

enum class target_kind { none, on_image, on_window };

// Everything the layer holds, in one place.
struct x_state {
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

  int64_t last_check_ns = 0;

  bool trapping = false;
  int trapped_error = 0;
};

x_state x;

int on_x_error(Display*, XErrorEvent* error) {
  // Requests that may fail on some servers (MIT-SHM over a remote link, focus on a window a
  // window manager has not mapped yet) are checked where they are made; nothing else is worth
  // ending the program for.
  if (x.trapping) x.trapped_error = error->error_code;
  return 0;
}

// The server is gone: nothing can be shown any more. The terminal still belongs to the user:
// it goes back first, so the message stands below the results in the shell's own colours.
int on_x_io_error(Display*) {
  x.broken = true;
  terminal_give_back();
  std::fprintf(stderr, "%s: the connection to the X server was lost\n",
               program_invocation_short_name);
  std::exit(1);
}

bool ensure_display() {
  if (x.display != nullptr) return !x.broken;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  x.display = d;
  x.broken = false;
  register_release_step(release_window_system);
  x.screen = DefaultScreen(d);
  x.visual = DefaultVisual(d, x.screen);
  x.depth = DefaultDepth(d, x.screen);
  x.colormap = DefaultColormap(d, x.screen);
  x.own_colormap = false;
  if (x.visual->c_class != TrueColor) {
    XVisualInfo info;
    if (XMatchVisualInfo(d, x.screen, 24, TrueColor, &info)) {
      x.visual = info.visual;
      x.depth = info.depth;
      x.colormap = XCreateColormap(d, RootWindow(d, x.screen), x.visual, AllocNone);
      x.own_colormap = true;
    }
  }
  x.layout = layout_of_masks(x.visual->red_mask, x.visual->green_mask, x.visual->blue_mask);

  int major, minor;
  Bool pixmaps;
  x.shm = XShmQueryVersion(d, &major, &minor, &pixmaps) == True;
  x.shm_pixmaps = x.shm && pixmaps && XShmPixmapFormat(d) == ZPixmap;

  const char* names[] = {"WM_PROTOCOLS",      "WM_DELETE_WINDOW",
                         "_NET_WM_NAME",      "UTF8_STRING",
                         "_MOTIF_WM_HINTS",   "_NET_FRAME_EXTENTS",
                         "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED",
                         "_NET_SUPPORTING_WM_CHECK",   "_NET_ACTIVE_WINDOW",
                         "_NET_WM_ICON_NAME"};
  Atom atoms[11];
  XInternAtoms(d, const_cast<char**>(names), 11, False, atoms);
  x.wm_protocols = atoms[0];
  x.wm_delete_window = atoms[1];
  x.net_wm_name = atoms[2];
  x.utf8_string = atoms[3];
  x.motif_wm_hints = atoms[4];
  x.net_frame_extents = atoms[5];
  x.net_request_frame_extents = atoms[6];
  x.net_supported = atoms[7];
  x.net_supporting_wm_check = atoms[8];
  x.net_active_window = atoms[9];
  x.net_wm_icon_name = atoms[10];
  return true;
}

bool usable() { return x.display != nullptr && !x.broken; }

unsigned long to_pixel(uint32_t colour) { return make_pixel(x.layout, colour); }

// Reads a property of 32-bit items. Returns how many were read (at most max).
int read_property(Window w, Atom property, Atom type, long* out, int max) {
  Atom actual_type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  int n = 0;
  if (XGetWindowProperty(x.display, w, property, 0, max, False, type, &actual_type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && actual_type == type && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    for (; n < static_cast<int>(count) && n < max; ++n) out[n] = items[n];
  }
  if (data != nullptr) XFree(data);
  return n;
}

// The window manager's check window, or 0 when no EWMH window manager runs.
Window window_manager() {
  Window root = RootWindow(x.display, x.screen);
  long id = 0, again = 0;
  x.trapping = true;
  x.trapped_error = 0;
  if (read_property(root, x.net_supporting_wm_check, XA_WINDOW, &id, 1) != 1 || id == 0 ||
      read_property(static_cast<Window>(id), x.net_supporting_wm_check, XA_WINDOW, &again, 1) !=
          1 ||
      again != id) {
    id = 0;
  }
  XSync(x.display, False);
  x.trapping = false;
  return x.trapped_error ? 0 : static_cast<Window>(id);
}

bool window_manager_supports(Atom what) {
  long atoms[512];
  int n = read_property(RootWindow(x.display, x.screen), x.net_supported, XA_ATOM, atoms, 512);
  for (int i = 0; i < n; ++i)
    if (static_cast<Atom>(atoms[i]) == what) return true;
  return false;
}

void send_to_root(Window about, Atom message, long a, long b) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = about;
  ev.xclient.message_type = message;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = a;
  ev.xclient.data.l[1] = b;
  XSendEvent(x.display, RootWindow(x.display, x.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// left, right, top, bottom of the frame the window manager puts around w; zeros without one.
void frame_extents(Window w, long extents[4]) {
  long got[4] = {0, 0, 0, 0};
  if (read_property(w, x.net_frame_extents, XA_CARDINAL, got, 4) == 4) {
    for (int i = 0; i < 4; ++i) extents[i] = got[i] < 0 ? 0 : got[i];
  } else {
    for (int i = 0; i < 4; ++i) extents[i] = 0;
  }
}

// Outer size = client + frame, cut down to the screen, centred with truncating division.
void place(int client_width, int client_height, const long frame[4], int* left, int* top,
           int* width, int* height) {
  int screen_width = DisplayWidth(x.display, x.screen);
  int screen_height = DisplayHeight(x.display, x.screen);
  long outer_width = client_width + frame[0] + frame[1];
  long outer_height = client_height + frame[2] + frame[3];
  if (outer_width > screen_width) outer_width = screen_width;
  if (outer_height > screen_height) outer_height = screen_height;
  *left = static_cast<int>((screen_width - outer_width) / 2);
  *top = static_cast<int>((screen_height - outer_height) / 2);
  long w = outer_width - frame[0] - frame[1];
  long h = outer_height - frame[2] - frame[3];
  *width = w < 1 ? 1 : static_cast<int>(w);
  *height = h < 1 ? 1 : static_cast<int>(h);
}

void set_size_hints(Window w, int left, int top, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
  hints->x = left;
  hints->y = top;
  hints->width = hints->min_width = hints->max_width = width;
  hints->height = hints->min_height = hints->max_height = height;
  hints->win_gravity = NorthWestGravity;
  XSetWMNormalHints(x.display, w, hints);
  XFree(hints);
}

// WM_NAME is Latin-1; characters beyond it become '?' there and stay whole in _NET_WM_NAME.
std::string latin1_of(const char* utf8) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    unsigned c = *s;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++s;
    } else if ((c == 0xC2 || c == 0xC3) && (s[1] & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (s[1] & 0x3F)));
      s += 2;
    } else {
      out.push_back('?');
      ++s;
      while ((*s & 0xC0) == 0x80) ++s;
    }
  }
  return out;
}

void set_title(Window w, const char* title) {
  std::string latin1 = latin1_of(title);
  XTextProperty text{};
  text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(latin1.c_str()));
  text.encoding = XA_STRING;
  text.format = 8;
  text.nitems = latin1.size();
  XSetWMName(x.display, w, &text);
  XSetWMIconName(x.display, w, &text);
  int length = static_cast<int>(std::strlen(title));
  const unsigned char* data = reinterpret_cast<const unsigned char*>(title);
  XChangeProperty(x.display, w, x.net_wm_name, x.utf8_string, 8, PropModeReplace, data, length);
  XChangeProperty(x.display, w, x.net_wm_icon_name, x.utf8_string, 8, PropModeReplace, data,
                  length);
}

// A title bar with the window menu and a close box, a thin frame, nothing to resize, minimise
// or maximise with.
void set_fixed_dialog_style(Window w) {
  constexpr long functions_flag = 1, decorations_flag = 2;
  constexpr long function_move = 4, function_close = 32;
  constexpr long decoration_border = 2, decoration_title = 8, decoration_menu = 16;
  long hints[5] = {functions_flag | decorations_flag, function_move | function_close,
                   decoration_border | decoration_title | decoration_menu, 0, 0};
  XChangeProperty(x.display, w, x.motif_wm_hints, x.motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

int64_t coarse_now_ns() {
  // Read from memory shared with the kernel: no system call.
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Returns once the server has handled every request sent so far, as XSync does, but looks for
// the server's answer instead of sleeping until it comes: on a machine with more than one
// processor, being woken for the answer took longer than the server's work of a hand-over
// (measured on Xvfb with two processors: 350 us per hand-over sleeping, 200 us looking). The
// processor is given away between looks, so a server on the same processor runs at once.
// A server slower than present_spin_limit_ns is waited for the usual way.
void round_trip(Display* d) {
  xcb_connection_t* c = XGetXCBConnection(d);
  XFlush(d);
  xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
  xcb_flush(c);
  int64_t start = coarse_now_ns();
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  while (xcb_poll_for_reply(c, cookie.sequence, &reply, &error) == 0) {
    if (coarse_now_ns() - start > present_spin_limit_ns) {
      reply = xcb_get_input_focus_reply(c, cookie, &error);
      break;
    }
    sched_yield();
  }
  std::free(reply);
  std::free(error);
  // A lost connection is Xlib's to report: this ends the program through on_x_io_error.
  if (xcb_connection_has_error(c) != 0) XSync(d, False);
}

// Waits (bounded) for a PropertyNotify of property on w.
bool wait_for_property(Window w, Atom property, int timeout_ms) {
  int64_t start = elapsed_ms();
  XEvent ev;
  while (elapsed_ms() - start < timeout_ms) {
    while (XCheckTypedWindowEvent(x.display, w, PropertyNotify, &ev)) {
      if (ev.xproperty.atom == property) return true;
    }
    sleep_ms(1);
  }
  return false;
}

bool wait_until_viewable(Window w, int timeout_ms) {
  int64_t start = elapsed_ms();
  for (;;) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, w, &attributes) && attributes.map_state == IsViewable)
      return true;
    if (elapsed_ms() - start >= timeout_ms) return false;
    sleep_ms(1);
  }
}

// ---- status bar ----

void set_foreground(GC gc, uint32_t colour) { XSetForeground(x.display, gc, to_pixel(colour)); }

void fill(Drawable d, GC gc, uint32_t colour, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return;
  set_foreground(gc, colour);
  XFillRectangle(x.display, d, gc, left, top, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

void field_span(const window* w, size_t index, int* left, int* right) {
  int start = 0;
  for (size_t i = 0; i < index; ++i) start += w->fields[i].width;
  *left = start;
  *right = start + w->fields[index].width;
}

// Paints one field into the status bar's pixmap and shows it.
void paint_field(window* w, size_t index) {
  const status_field& f = w->fields[index];
  int left, right;
  field_span(w, index, &left, &right);
  if (right > w->client_width) right = w->client_width;
  if (left >= right) return;
  int h = w->status_height;
  GC gc = w->plain_gc;
  Pixmap p = w->status_pixmap;

  fill(p, gc, face_colour, left, 0, right - left, h);
  int content = left;
  if (index > 0) {
    // The separator is the first column of each field after the first.
    fill(p, gc, separator_colour, left, 2, 1, h - 4);
    content = left + 1;
  }

  if (f.progress) {
    int bar_left = left + bar_margin;
    int bar_right = right - bar_margin;
    int bar_top = bar_margin, bar_bottom = h - bar_margin;
    if (bar_right - bar_left >= 3 && bar_bottom - bar_top >= 3) {
      fill(p, gc, bar_frame_colour, bar_left, bar_top, bar_right - bar_left, bar_bottom - bar_top);
      int inner_left = bar_left + 1, inner_width = bar_right - bar_left - 2;
      int inner_top = bar_top + 1, inner_height = bar_bottom - bar_top - 2;
      fill(p, gc, bar_track_colour, inner_left, inner_top, inner_width, inner_height);
      int64_t v = f.value < 0 ? 0 : (f.value > 100 ? 100 : f.value);
      int filled = static_cast<int>(inner_width * v / 100);
      fill(p, gc, bar_fill_colour, inner_left, inner_top, filled, inner_height);
    }
  } else if (!f.text.empty() && x.font != nullptr && w->status_draw != nullptr) {
    XRectangle clip{static_cast<short>(content), 0, static_cast<unsigned short>(right - content),
                    static_cast<unsigned short>(h)};
    XftDrawSetClipRectangles(w->status_draw, 0, 0, &clip, 1);
    int baseline = (h - (x.font->ascent + x.font->descent)) / 2 + x.font->ascent;
    XftDrawStringUtf8(w->status_draw, &x.text_colour, x.font, content + text_indent, baseline,
                      reinterpret_cast<const FcChar8*>(f.text.data()),
                      static_cast<int>(f.text.size()));
  }
  XClearArea(x.display, w->status, left, 0, static_cast<unsigned>(right - left),
             static_cast<unsigned>(h), False);
  XFlush(x.display);
}

void destroy_status_bar(window* w) {
  if (w->status == 0) return;
  if (w->status_draw != nullptr) XftDrawDestroy(w->status_draw);
  XDestroyWindow(x.display, w->status);
  XFreePixmap(x.display, w->status_pixmap);
  w->status_draw = nullptr;
  w->status = 0;
  w->status_pixmap = 0;
  w->fields.clear();
}

// ---- images ----

// Detaches and frees a segment made by attach_segment; ximage's data are its memory.
void release_segment(XShmSegmentInfo* segment, XImage* ximage) {
  if (usable()) XShmDetach(x.display, segment);
  ximage->data = nullptr;
  XDestroyImage(ximage);
  shmdt(segment->shmaddr);
}

void free_image(image* img) {
  if (img->flipping) {
    if (usable()) {
      for (shared_buffer& b : img->buffers) XFreePixmap(x.display, b.pixmap);
    }
    for (shared_buffer& b : img->buffers) release_segment(&b.segment, b.ximage);
    if (usable()) XSync(x.display, False);
  } else if (img->ximage != nullptr) {
    if (img->shm_attached) {
      release_segment(&img->shm, img->ximage);
      if (usable()) XSync(x.display, False);
    } else {
      XDestroyImage(img->ximage);  // frees the pixel memory too
    }
  }
  if (!img->flipping && !img->direct) std::free(img->raster.pixels);
  delete img;
}

// An XImage in the server's format whose pixels live in a shared memory segment the server
// reads directly. Null when the server cannot attach it (another machine, no MIT-SHM).
XImage* attach_segment(XShmSegmentInfo* segment, int width, int height) {
  XImage* xi = XShmCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap,
                               nullptr, segment, static_cast<unsigned>(width),
                               static_cast<unsigned>(height));
  if (xi == nullptr) return nullptr;
  size_t size = static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(height);
  segment->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (segment->shmid < 0) {
    XDestroyImage(xi);
    return nullptr;
  }
  void* address = shmat(segment->shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(segment->shmid, IPC_RMID, nullptr);
    XDestroyImage(xi);
    return nullptr;
  }
  segment->shmaddr = xi->data = static_cast<char*>(address);
  segment->readOnly = False;

  x.trapping = true;
  x.trapped_error = 0;
  Status attached = XShmAttach(x.display, segment);
  XSync(x.display, False);
  x.trapping = false;
  // Both sides hold the segment now (or never will): marked for removal, it goes away with
  // the last detach, even if the program dies.
  shmctl(segment->shmid, IPC_RMID, nullptr);
  if (!attached || x.trapped_error != 0) {
    xi->data = nullptr;
    XDestroyImage(xi);
    shmdt(address);
    return nullptr;
  }
  return xi;
}

// The three buffers of a flipping image, each also a pixmap. False (and nothing kept) when
// the server cannot make them.
bool make_flipping(image* img) {
  int made = 0;
  bool ok = true;
  for (; made < 3 && ok; ++made) {
    shared_buffer& b = img->buffers[made];
    b.ximage = attach_segment(&b.segment, img->width, img->height);
    if (b.ximage == nullptr) break;
    if (b.ximage->bits_per_pixel != 32 || b.ximage->bytes_per_line % 4 != 0) ok = false;
    x.trapping = true;
    x.trapped_error = 0;
    b.pixmap = XShmCreatePixmap(x.display, RootWindow(x.display, x.screen), b.segment.shmaddr,
                                &b.segment, static_cast<unsigned>(img->width),
                                static_cast<unsigned>(img->height),
                                static_cast<unsigned>(x.depth));
    XSync(x.display, False);
    x.trapping = false;
    if (b.pixmap == 0 || x.trapped_error != 0) {
      b.pixmap = 0;
      ok = false;
    }
  }
  if (made == 3 && ok) return true;
  for (int k = 0; k < 3; ++k) {
    shared_buffer& b = img->buffers[k];
    if (b.ximage == nullptr) continue;
    if (b.pixmap != 0) XFreePixmap(x.display, b.pixmap);
    release_segment(&b.segment, b.ximage);
    b = shared_buffer{};
  }
  XSync(x.display, False);
  return false;
}

// Gives the server's copy of img the image's pixels, converting them where the image does not
// hold them in the server's format.
void put_image(image* img, Drawable d, GC gc) {
  XImage* xi = img->ximage;
  if (!img->direct) {
    for (int y = 0; y < img->height; ++y) {
      const uint32_t* row = img->raster.pixels + static_cast<size_t>(y) * img->raster.stride;
      for (int xx = 0; xx < img->width; ++xx) XPutPixel(xi, xx, y, to_pixel(row[xx]));
    }
  }
  if (img->shm_attached) {
    XShmPutImage(x.display, d, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(img->width),
                 static_cast<unsigned>(img->height), False);
  } else {
    XPutImage(x.display, d, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(img->width),
              static_cast<unsigned>(img->height));
  }
}

void destroy_view(window* w) {
  if (w->view == 0) return;
  XDestroyWindow(x.display, w->view);
  if (w->view_pixmap != 0) XFreePixmap(x.display, w->view_pixmap);
  w->view = 0;
  w->view_pixmap = 0;
  w->view_background = 0;
}

void show_background(window* w, Pixmap p) {
  if (w->view_background != p) {
    XSetWindowBackgroundPixmap(x.display, w->view, p);
    w->view_background = p;
  }
  XClearWindow(x.display, w->view);
}

// ---- events ----

int on_client_message(const XEvent& ev) {
  if (x.win != nullptr && ev.xclient.window == x.win->id &&
      ev.xclient.message_type == x.wm_protocols && ev.xclient.format == 32 &&
      static_cast<Atom>(ev.xclient.data.l[0]) == x.wm_delete_window) {
    return WINDOW_EVENT_CLOSE;
  }
  return event_other;
}

int handle_event(const XEvent& ev) {
  switch (ev.type) {
    case ClientMessage:
      return on_client_message(ev);
    default:
      // Exposures need nothing from us: the server repaints every window from its
      // background (the grey face, the view's and the status bar's pixmaps).
      return event_other;
  }
}

}  // namespace

window* open_window(int client_width, int client_height, const char* title, int style) {
  (void)style;  // the only style there is: a fixed dialog frame, centred
  if (client_width <= 0 || client_height <= 0) return nullptr;
  if (!ensure_display()) return nullptr;
  if (x.win != nullptr) return nullptr;  // one benchmark window at a time
  Display* d = x.display;
  Window root = RootWindow(d, x.screen);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = to_pixel(face_colour);
  attributes.border_pixel = 0;
  attributes.colormap = x.colormap;
  attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
  Window id = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(client_width),
                            static_cast<unsigned>(client_height), 0, x.depth, InputOutput,
                            x.visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                            &attributes);
  if (id == 0) return nullptr;

  set_title(id, title != nullptr ? title : "");
  set_fixed_dialog_style(id);
  XSetWMProtocols(d, id, &x.wm_delete_window, 1);
  XWMHints* wm_hints = XAllocWMHints();
  if (wm_hints != nullptr) {
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = True;
    wm_hints->initial_state = NormalState;
    XSetWMHints(d, id, wm_hints);
    XFree(wm_hints);
  }

  // The frame is only known once a window manager has looked at the window; one that
  // supports it tells us before the window is shown.
  long frame[4] = {0, 0, 0, 0};
  Window manager = window_manager();
  if (manager != 0 && window_manager_supports(x.net_request_frame_extents)) {
    send_to_root(id, x.net_request_frame_extents, 0, 0);
    XFlush(d);
    if (wait_for_property(id, x.net_frame_extents, 500)) frame_extents(id, frame);
  }
  int left, top, width, height;
  place(client_width, client_height, frame, &left, &top, &width, &height);
  set_size_hints(id, left, top, width, height);
  XMoveResizeWindow(d, id, left, top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XMapWindow(d, id);
  wait_until_viewable(id, 5000);

  if (manager != 0) {
    // A window manager that could not say its frame beforehand has put one on by now.
    long actual[4];
    frame_extents(id, actual);
    if (std::memcmp(actual, frame, sizeof frame) != 0) {
      int new_width, new_height;
      place(client_width, client_height, actual, &left, &top, &new_width, &new_height);
      if (new_width != width || new_height != height) {
        width = new_width;
        height = new_height;
        set_size_hints(id, left, top, width, height);
        XResizeWindow(d, id, static_cast<unsigned>(width), static_cast<unsigned>(height));
      }
      XMoveWindow(d, id, left, top);
    }
    send_to_root(id, x.net_active_window, 1, CurrentTime);
  } else {
    XSetInputFocus(d, id, RevertToParent, CurrentTime);
  }
  // Property changes were needed only to learn the frame.
  XSelectInput(d, id, StructureNotifyMask);

  window* w = new window{};
  w->id = id;
  w->client_width = width;
  w->client_height = height;
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  values.graphics_exposures = False;
  w->draw_gc = XCreateGC(d, id, GCSubwindowMode | GCGraphicsExposures, &values);
  w->plain_gc = XCreateGC(d, id, GCGraphicsExposures, &values);
  x.win = w;
  XSync(d, False);
  return w;
}

void close_window(window* w) {
  if (w == nullptr || w != x.win) return;
  if (usable()) {
    destroy_status_bar(w);
    destroy_view(w);
    XFreeGC(x.display, w->draw_gc);
    XFreeGC(x.display, w->plain_gc);
    XDestroyWindow(x.display, w->id);
    XSync(x.display, False);
  }
  if (x.target == target_kind::on_window) x.target = target_kind::none;
  x.win = nullptr;
  delete w;
}

int poll_window_event() {
  if (!usable()) return 0;
  Display* d = x.display;
  if (XQLength(d) == 0) {
    // Looking at the connection costs a system call; the coarse clock costs a memory read.
    int64_t now = coarse_now_ns();
    if (now - x.last_check_ns < poll_interval_ns) return 0;
    x.last_check_ns = now;
    if (XEventsQueued(d, QueuedAfterFlush) == 0) return 0;
  }
  XEvent ev;
  XNextEvent(d, &ev);
  return handle_event(ev);
}

bool create_status_bar(window* w) {
  if (w == nullptr || w != x.win || !usable()) return false;
  if (w->status != 0) return true;
  Display* d = x.display;
  int h = status_bar_height < w->client_height ? status_bar_height : w->client_height;
  w->status_height = h;
  w->status_y = w->client_height - h;
  w->status_pixmap = XCreatePixmap(d, w->id, static_cast<unsigned>(w->client_width),
                                   static_cast<unsigned>(h), static_cast<unsigned>(x.depth));
  fill(w->status_pixmap, w->plain_gc, face_colour, 0, 0, w->client_width, h);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = w->status_pixmap;
  w->status = XCreateWindow(d, w->id, 0, w->status_y, static_cast<unsigned>(w->client_width),
                            static_cast<unsigned>(h), 0, x.depth, InputOutput, x.visual,
                            CWBackPixmap, &attributes);
  if (w->status == 0) {
    XFreePixmap(d, w->status_pixmap);
    w->status_pixmap = 0;
    return false;
  }

  if (x.font == nullptr) x.font = XftFontOpenName(d, x.screen, "sans:pixelsize=12");
  if (!x.text_colour_set) {
    XRenderColor black{0, 0, 0, 0xFFFF};
    x.text_colour_set = XftColorAllocValue(d, x.visual, x.colormap, &black, &x.text_colour);
  }
  if (x.font != nullptr && x.text_colour_set)
    w->status_draw = XftDrawCreate(d, w->status_pixmap, x.visual, x.colormap);

  XMapWindow(d, w->status);
  XFlush(d);
  return true;
}

void add_status_field(int width) {
  window* w = x.win;
  if (w == nullptr || w->status == 0 || !usable() || width < 0) return;
  w->fields.push_back(status_field{width, false, std::string(), 0});
  paint_field(w, w->fields.size() - 1);
}

void set_status_text(int field, const char* text) {
  window* w = x.win;
  if (w == nullptr || w->status == 0 || !usable()) return;
  if (field < 0 || static_cast<size_t>(field) >= w->fields.size()) return;
  status_field& f = w->fields[static_cast<size_t>(field)];
  f.progress = false;
  f.text = text != nullptr ? text : "";
  paint_field(w, static_cast<size_t>(field));
}

void set_status_progress(int field, int64_t value) {
  window* w = x.win;
  if (w == nullptr || w->status == 0 || !usable()) return;
  if (field < 0 || static_cast<size_t>(field) >= w->fields.size()) return;
  status_field& f = w->fields[static_cast<size_t>(field)];
  f.progress = true;
  f.value = value;
  paint_field(w, static_cast<size_t>(field));
}

image* create_image(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  image* img = new image{};
  img->width = width;
  img->height = height;
  img->showing = -1;

  if (ensure_display()) {
    if (x.shm_pixmaps && make_flipping(img)) {
      img->flipping = true;
      img->direct = true;
      XImage* xi = img->buffers[0].ximage;
      img->bytes = static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(height);
      img->raster = raster_target{reinterpret_cast<uint32_t*>(xi->data), width, height,
                                  xi->bytes_per_line / 4};
      img->layout = x.layout;
      img->layout.swap = (xi->byte_order == MSBFirst) != host_is_big_endian();
      img->next = x.images;
      x.images = img;
      return img;
    }
    if (x.shm) {
      img->ximage = attach_segment(&img->shm, width, height);
      img->shm_attached = img->ximage != nullptr;
    }
    if (img->ximage == nullptr) {
      img->ximage = XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap,
                                 0, nullptr, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
      if (img->ximage != nullptr) {
        img->ximage->data = static_cast<char*>(
            std::calloc(static_cast<size_t>(img->ximage->bytes_per_line), height));
        if (img->ximage->data == nullptr) {
          XDestroyImage(img->ximage);
          img->ximage = nullptr;
        }
      }
    }
  }

  XImage* xi = img->ximage;
  if (xi != nullptr && xi->bits_per_pixel == 32 && xi->bytes_per_line % 4 == 0) {
    // The display keeps 32 bits a pixel: draw straight into what the server gets.
    img->direct = true;
    img->raster = raster_target{reinterpret_cast<uint32_t*>(xi->data), width, height,
                                xi->bytes_per_line / 4};
    img->layout = x.layout;
    img->layout.swap = (xi->byte_order == MSBFirst) != host_is_big_endian();
  } else {
    // Any other display depth (or none): the image keeps colours in the program's packing and
    // is converted when it is handed over. All zero is black in both.
    uint32_t* pixels = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
    if (pixels == nullptr) {
      free_image(img);
      return nullptr;
    }
    img->raster = raster_target{pixels, width, height, width};
    img->layout = colour_layout;
  }
  img->next = x.images;
  x.images = img;
  return img;
}

bool create_image_view(int left, int top, int width, int height, image* img) {
  window* w = x.win;
  if (w == nullptr || !usable() || width <= 0 || height <= 0) return false;
  Display* d = x.display;
  destroy_view(w);
  w->view_width = width;
  w->view_height = height;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = to_pixel(rgb(0, 0, 0));
  w->view = XCreateWindow(d, w->id, left, top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, x.depth, InputOutput, x.visual,
                          CWBackPixel, &attributes);
  // The status bar stays on top where a large view would reach under it.
  if (w->status != 0) XRaiseWindow(d, w->status);
  XMapWindow(d, w->view);
  if (img != nullptr && (img->flipping || img->ximage != nullptr)) {
    set_image_view(img);  // ends with the round trip
  } else {
    XSync(d, False);
  }
  return true;
}

void set_image_view(image* img) {
  window* w = x.win;
  if (w == nullptr || w->view == 0 || img == nullptr || !usable()) return;
  if (!img->flipping && img->ximage == nullptr) return;
  Display* d = x.display;
  if (img->width != w->view_width || img->height != w->view_height) {
    XResizeWindow(d, w->view, static_cast<unsigned>(img->width),
                  static_cast<unsigned>(img->height));
    w->view_width = img->width;
    w->view_height = img->height;
  }

  if (img->flipping && img->stale) {
    // Not drawn on since the last hand-over: that picture is the image.
    show_background(w, img->buffers[img->showing].pixmap);
  } else if (img->flipping) {
    int shown = img->drawing;
    show_background(w, img->buffers[shown].pixmap);
    // The spare is neither shown now nor shown before this call; the server let go of the
    // latter at the end of the previous hand-over.
    int spare = 0;
    while (spare == shown || spare == img->showing) ++spare;
    img->showing = shown;
    img->drawing = spare;
    img->stale = true;
    img->raster.pixels = reinterpret_cast<uint32_t*>(img->buffers[spare].segment.shmaddr);
  } else {
    // The view's own copy: later drawing on the image does not reach it.
    if (w->view_pixmap == 0 || w->view_pixmap_width != img->width ||
        w->view_pixmap_height != img->height) {
      if (w->view_pixmap != 0) {
        if (w->view_background == w->view_pixmap) {
          XSetWindowBackgroundPixmap(d, w->view, None);
          w->view_background = 0;
        }
        XFreePixmap(d, w->view_pixmap);
      }
      w->view_pixmap = XCreatePixmap(d, w->id, static_cast<unsigned>(img->width),
                                     static_cast<unsigned>(img->height),
                                     static_cast<unsigned>(x.depth));
      w->view_pixmap_width = img->width;
      w->view_pixmap_height = img->height;
    }
    put_image(img, w->view_pixmap, w->plain_gc);
    show_background(w, w->view_pixmap);
  }
  // One round trip: the picture is on the screen, and the server has finished reading the
  // shared pixels before the program draws into them again.
  round_trip(d);
}

void start_drawing(image* img) {
  x.target = img != nullptr ? target_kind::on_image : target_kind::none;
  x.target_image = img;
}

void start_drawing(window* w) {
  x.target_image = nullptr;
  x.target = (w != nullptr && w == x.win && usable()) ? target_kind::on_window : target_kind::none;
}

void stop_drawing() {
  x.target = target_kind::none;
  x.target_image = nullptr;
}

namespace {

void window_colour(window* w, uint32_t colour) {
  if (!w->draw_colour_set || w->draw_colour != colour) {
    XSetForeground(x.display, w->draw_gc, to_pixel(colour));
    w->draw_colour = colour;
    w->draw_colour_set = true;
  }
}

bool fits_protocol(int v) { return v >= -32768 && v <= 32767; }

// Gives the drawing buffer of a flipping image the image's pixels before a draw that does not
// cover all of them. The source is the view's background, which nobody writes.
void make_current(image* img) {
  if (!img->stale) return;
  std::memcpy(img->buffers[img->drawing].segment.shmaddr,
              img->buffers[img->showing].segment.shmaddr, img->bytes);
  img->stale = false;
}

}  // namespace

void draw_box(int left, int top, int width, int height, uint32_t colour) {
  if (x.target == target_kind::on_image) {
    image* img = x.target_image;
    if (img->stale) {
      bool covers_all = left <= 0 && top <= 0 &&
                        static_cast<int64_t>(left) + width >= img->width &&
                        static_cast<int64_t>(top) + height >= img->height;
      if (covers_all) {
        img->stale = false;  // every pixel is about to be written
      } else {
        make_current(img);
      }
    }
    raster_box(img->raster, left, top, width, height, make_pixel(img->layout, colour));
  } else if (x.target == target_kind::on_window && x.win != nullptr && usable()) {
    window* w = x.win;
    if (width <= 0 || height <= 0) return;
    int64_t l = left < 0 ? 0 : left;
    int64_t t = top < 0 ? 0 : top;
    int64_t r = static_cast<int64_t>(left) + width;
    int64_t b = static_cast<int64_t>(top) + height;
    if (r > w->client_width) r = w->client_width;
    if (b > w->client_height) b = w->client_height;
    if (l >= r || t >= b) return;
    window_colour(w, colour);
    XFillRectangle(x.display, w->id, w->draw_gc, static_cast<int>(l), static_cast<int>(t),
                   static_cast<unsigned>(r - l), static_cast<unsigned>(b - t));
    XFlush(x.display);
  }
}

void draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x.target == target_kind::on_image) {
    image* img = x.target_image;
    make_current(img);
    raster_line(img->raster, x1, y1, x2, y2, make_pixel(img->layout, colour));
  } else if (x.target == target_kind::on_window && x.win != nullptr && usable()) {
    window* w = x.win;
    if (!fits_protocol(x1) || !fits_protocol(y1) || !fits_protocol(x2) || !fits_protocol(y2)) {
      // The protocol carries 16-bit coordinates: cut the line to the client area first.
      if (!raster_clip_line(w->client_width, w->client_height, x1, y1, x2, y2, &x1, &y1, &x2,
                            &y2))
        return;
    }
    window_colour(w, colour);
    if (x1 == x2 && y1 == y2) {
      XDrawPoint(x.display, w->id, w->draw_gc, x1, y1);
    } else {
      // Thin lines with the default cap style include both end points.
      XDrawLine(x.display, w->id, w->draw_gc, x1, y1, x2, y2);
    }
    XFlush(x.display);
  }
}

void delay_ms(int64_t ms) {
  if (usable()) XFlush(x.display);
  sleep_ms(ms);
}

void release_window_system() {
  if (x.display == nullptr) return;
  if (x.win != nullptr) close_window(x.win);
  stop_drawing();
  while (x.images != nullptr) {
    image* next = x.images->next;
    free_image(x.images);
    x.images = next;
  }
  if (usable()) {
    if (x.font != nullptr) XftFontClose(x.display, x.font);
    if (x.text_colour_set) XftColorFree(x.display, x.visual, x.colormap, &x.text_colour);
    if (x.own_colormap) XFreeColormap(x.display, x.colormap);
    XCloseDisplay(x.display);
  }
  x = x_state{};
}
