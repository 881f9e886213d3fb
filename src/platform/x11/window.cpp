// The window on an X server: the connection, the top-level window, its placement and its
// events. The status bar and the images live in status_bar.cpp and image.cpp.
//
// Implements: the window and its events of platform/window.h.
// Depends on: Xlib and XCB, a TrueColor visual (the default one or a 24-bit one), a
//   window manager where there is one (EWMH and Motif hints; without one it places the window
//   itself), the terminal layer and platform/release.h for the give-back.
// Cannot: outlive its X server: when the connection is lost it says so on standard error,
//   gives the terminal back and ends the process with status 1.
#include "platform/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sched.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/release.h"
#include "platform/posix/terminal.h"
#include "window_state.h"

namespace x11_window {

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

namespace {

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

}  // namespace

bool host_is_big_endian() {
  const uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}
x11_state x11;

namespace {

int on_x_error(Display*, XErrorEvent* error) {
  // Requests that may fail on some servers (MIT-SHM over a remote link, focus on a window a
  // window manager has not mapped yet) are checked where they are made; nothing else is worth
  // ending the program for.
  if (x11.trapping) x11.trapped_error = error->error_code;
  return 0;
}

// The server is gone: nothing can be shown any more. The terminal still belongs to the user:
// it goes back first, so the message stands below the results in the shell's own colours.
int on_x_io_error(Display*) {
  x11.broken = true;
  terminal_give_back();
  std::fprintf(stderr, "%s: the connection to the X server was lost\n",
               program_invocation_short_name);
  std::exit(1);
}

}  // namespace

bool ensure_display() {
  if (x11.display != nullptr) return !x11.broken;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  x11.display = d;
  x11.broken = false;
  register_release_step(release_window_system);
  x11.screen = DefaultScreen(d);
  x11.visual = DefaultVisual(d, x11.screen);
  x11.depth = DefaultDepth(d, x11.screen);
  x11.colormap = DefaultColormap(d, x11.screen);
  x11.own_colormap = false;
  if (x11.visual->c_class != TrueColor) {
    XVisualInfo info;
    if (XMatchVisualInfo(d, x11.screen, 24, TrueColor, &info)) {
      x11.visual = info.visual;
      x11.depth = info.depth;
      x11.colormap = XCreateColormap(d, RootWindow(d, x11.screen), x11.visual, AllocNone);
      x11.own_colormap = true;
    }
  }
  x11.layout = layout_of_masks(x11.visual->red_mask, x11.visual->green_mask, x11.visual->blue_mask);

  int major, minor;
  Bool pixmaps;
  x11.shm = XShmQueryVersion(d, &major, &minor, &pixmaps) == True;
  x11.shm_pixmaps = x11.shm && pixmaps && XShmPixmapFormat(d) == ZPixmap;

  const char* names[] = {"WM_PROTOCOLS",      "WM_DELETE_WINDOW",
                         "_NET_WM_NAME",      "UTF8_STRING",
                         "_MOTIF_WM_HINTS",   "_NET_FRAME_EXTENTS",
                         "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED",
                         "_NET_SUPPORTING_WM_CHECK",   "_NET_ACTIVE_WINDOW",
                         "_NET_WM_ICON_NAME"};
  Atom atoms[11];
  XInternAtoms(d, const_cast<char**>(names), 11, False, atoms);
  x11.wm_protocols = atoms[0];
  x11.wm_delete_window = atoms[1];
  x11.net_wm_name = atoms[2];
  x11.utf8_string = atoms[3];
  x11.motif_wm_hints = atoms[4];
  x11.net_frame_extents = atoms[5];
  x11.net_request_frame_extents = atoms[6];
  x11.net_supported = atoms[7];
  x11.net_supporting_wm_check = atoms[8];
  x11.net_active_window = atoms[9];
  x11.net_wm_icon_name = atoms[10];
  return true;
}

bool usable() { return x11.display != nullptr && !x11.broken; }

unsigned long to_pixel(uint32_t colour) { return make_pixel(x11.layout, colour); }

namespace {

// Reads a property of 32-bit items. Returns how many were read (at most max).
int read_property(Window w, Atom property, Atom type, long* out, int max) {
  Atom actual_type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  int n = 0;
  if (XGetWindowProperty(x11.display, w, property, 0, max, False, type, &actual_type, &format,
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
  Window root = RootWindow(x11.display, x11.screen);
  long id = 0, again = 0;
  x11.trapping = true;
  x11.trapped_error = 0;
  if (read_property(root, x11.net_supporting_wm_check, XA_WINDOW, &id, 1) != 1 || id == 0 ||
      read_property(static_cast<Window>(id), x11.net_supporting_wm_check, XA_WINDOW, &again, 1) !=
          1 ||
      again != id) {
    id = 0;
  }
  XSync(x11.display, False);
  x11.trapping = false;
  return x11.trapped_error ? 0 : static_cast<Window>(id);
}

bool window_manager_supports(Atom what) {
  long atoms[512];
  int n = read_property(RootWindow(x11.display, x11.screen), x11.net_supported, XA_ATOM, atoms, 512);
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
  XSendEvent(x11.display, RootWindow(x11.display, x11.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// left, right, top, bottom of the frame the window manager puts around w; zeros without one.
void frame_extents(Window w, long extents[4]) {
  long got[4] = {0, 0, 0, 0};
  if (read_property(w, x11.net_frame_extents, XA_CARDINAL, got, 4) == 4) {
    for (int i = 0; i < 4; ++i) extents[i] = got[i] < 0 ? 0 : got[i];
  } else {
    for (int i = 0; i < 4; ++i) extents[i] = 0;
  }
}

// Where the window goes: the top left of its frame and the size of its client area.
struct placement {
  int left, top, width, height;
};

// Outer size = client + frame, cut down to the screen, centred with truncating division.
placement place(int client_width, int client_height, const long frame[4]) {
  int screen_width = DisplayWidth(x11.display, x11.screen);
  int screen_height = DisplayHeight(x11.display, x11.screen);
  long outer_width = client_width + frame[0] + frame[1];
  long outer_height = client_height + frame[2] + frame[3];
  if (outer_width > screen_width) outer_width = screen_width;
  if (outer_height > screen_height) outer_height = screen_height;
  placement p{};
  p.left = static_cast<int>((screen_width - outer_width) / 2);
  p.top = static_cast<int>((screen_height - outer_height) / 2);
  long w = outer_width - frame[0] - frame[1];
  long h = outer_height - frame[2] - frame[3];
  p.width = w < 1 ? 1 : static_cast<int>(w);
  p.height = h < 1 ? 1 : static_cast<int>(h);
  return p;
}

void set_size_hints(Window w, const placement& p) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
  hints->x = p.left;
  hints->y = p.top;
  hints->width = hints->min_width = hints->max_width = p.width;
  hints->height = hints->min_height = hints->max_height = p.height;
  hints->win_gravity = NorthWestGravity;
  XSetWMNormalHints(x11.display, w, hints);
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
  XSetWMName(x11.display, w, &text);
  XSetWMIconName(x11.display, w, &text);
  int length = static_cast<int>(std::strlen(title));
  const unsigned char* data = reinterpret_cast<const unsigned char*>(title);
  XChangeProperty(x11.display, w, x11.net_wm_name, x11.utf8_string, 8, PropModeReplace, data, length);
  XChangeProperty(x11.display, w, x11.net_wm_icon_name, x11.utf8_string, 8, PropModeReplace, data,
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
  XChangeProperty(x11.display, w, x11.motif_wm_hints, x11.motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace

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

namespace {

// Waits (bounded) for a PropertyNotify of property on w.
bool wait_for_property(Window w, Atom property, int timeout_ms) {
  int64_t start = elapsed_ms();
  XEvent ev;
  while (elapsed_ms() - start < timeout_ms) {
    while (XCheckTypedWindowEvent(x11.display, w, PropertyNotify, &ev)) {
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
    if (XGetWindowAttributes(x11.display, w, &attributes) && attributes.map_state == IsViewable)
      return true;
    if (elapsed_ms() - start >= timeout_ms) return false;
    sleep_ms(1);
  }
}

// ---- opening the window ----

// The top-level window, not shown yet: the grey face, the title, the fixed dialog frame and
// the close protocol. 0 when the server refuses it.
Window create_top_level(int client_width, int client_height, const char* title) {
  Display* d = x11.display;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = to_pixel(face_colour);
  attributes.border_pixel = 0;
  attributes.colormap = x11.colormap;
  attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
  Window id = XCreateWindow(d, RootWindow(d, x11.screen), 0, 0,
                            static_cast<unsigned>(client_width),
                            static_cast<unsigned>(client_height), 0, x11.depth, InputOutput,
                            x11.visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                            &attributes);
  if (id == 0) return 0;

  set_title(id, title);
  set_fixed_dialog_style(id);
  XSetWMProtocols(d, id, &x11.wm_delete_window, 1);
  XWMHints* wm_hints = XAllocWMHints();
  if (wm_hints != nullptr) {
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = True;
    wm_hints->initial_state = NormalState;
    XSetWMHints(d, id, wm_hints);
    XFree(wm_hints);
  }
  return id;
}

// The frame is only known once a window manager has looked at the window; one that supports
// it tells us before the window is shown. frame is left as it is otherwise.
void frame_before_showing(Window id, long frame[4]) {
  if (!window_manager_supports(x11.net_request_frame_extents)) return;
  send_to_root(id, x11.net_request_frame_extents, 0, 0);
  XFlush(x11.display);
  if (wait_for_property(id, x11.net_frame_extents, 500)) frame_extents(id, frame);
}

// Shows the window at p and waits (bounded) until it can be seen.
void show_at(Window id, const placement& p) {
  set_size_hints(id, p);
  XMoveResizeWindow(x11.display, id, p.left, p.top, static_cast<unsigned>(p.width),
                    static_cast<unsigned>(p.height));
  XMapWindow(x11.display, id);
  wait_until_viewable(id, 5000);
}

// A window manager that could not say its frame beforehand has put one on by now: the window
// is centred again for the frame it has, and cut down again where that no longer fits.
void fit_to_actual_frame(Window id, int client_width, int client_height, const long frame[4],
                         placement* p) {
  long actual[4];
  frame_extents(id, actual);
  if (std::memcmp(actual, frame, sizeof actual) == 0) return;
  const placement again = place(client_width, client_height, actual);
  p->left = again.left;
  p->top = again.top;
  if (again.width != p->width || again.height != p->height) {
    p->width = again.width;
    p->height = again.height;
    set_size_hints(id, *p);
    XResizeWindow(x11.display, id, static_cast<unsigned>(p->width),
                  static_cast<unsigned>(p->height));
  }
  XMoveWindow(x11.display, id, p->left, p->top);
}

// The layer's record of the shown window, with its two drawing contexts.
window* new_window_record(Window id, int client_width, int client_height) {
  window* w = new window{};
  w->id = id;
  w->client_width = client_width;
  w->client_height = client_height;
  // XCB's own, for drawing on the window (image.cpp): the window's drawing goes through XCB.
  xcb_connection_t* c = XGetXCBConnection(x11.display);
  w->draw_gc = xcb_generate_id(c);
  const uint32_t draw_values[2] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(c, w->draw_gc, static_cast<xcb_drawable_t>(id),
                XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, draw_values);
  XGCValues values{};
  values.graphics_exposures = False;
  w->plain_gc = XCreateGC(x11.display, id, GCGraphicsExposures, &values);
  return w;
}

// ---- events ----

int on_client_message(const XEvent& ev) {
  if (x11.win != nullptr && ev.xclient.window == x11.win->id &&
      ev.xclient.message_type == x11.wm_protocols && ev.xclient.format == 32 &&
      static_cast<Atom>(ev.xclient.data.l[0]) == x11.wm_delete_window) {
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

}  // namespace x11_window

using namespace x11_window;

window* open_window(int client_width, int client_height, const char* title, int style) {
  (void)style;  // the only style there is: a fixed dialog frame, centred
  if (client_width <= 0 || client_height <= 0) return nullptr;
  if (!ensure_display()) return nullptr;
  if (x11.win != nullptr) return nullptr;  // one benchmark window at a time
  Window id = create_top_level(client_width, client_height, title != nullptr ? title : "");
  if (id == 0) return nullptr;

  const Window manager = window_manager();
  long frame[4] = {0, 0, 0, 0};
  if (manager != 0) frame_before_showing(id, frame);
  placement p = place(client_width, client_height, frame);
  show_at(id, p);
  if (manager != 0) {
    fit_to_actual_frame(id, client_width, client_height, frame, &p);
    send_to_root(id, x11.net_active_window, 1, CurrentTime);
  } else {
    XSetInputFocus(x11.display, id, RevertToParent, CurrentTime);
  }
  // Property changes were needed only to learn the frame.
  XSelectInput(x11.display, id, StructureNotifyMask);

  window* w = new_window_record(id, p.width, p.height);
  x11.win = w;
  XSync(x11.display, False);
  return w;
}

void close_window(window* w) {
  if (w == nullptr || w != x11.win) return;
  if (usable()) {
    destroy_status_bar(w);
    destroy_view(w);
    xcb_free_gc(XGetXCBConnection(x11.display), w->draw_gc);
    XFreeGC(x11.display, w->plain_gc);
    XDestroyWindow(x11.display, w->id);
    XSync(x11.display, False);
  }
  if (x11.target == target_kind::on_window) x11.target = target_kind::none;
  x11.win = nullptr;
  delete w;
}

int poll_window_event() {
  if (!usable()) return 0;
  Display* d = x11.display;
  // Only a send since the previous call counts as this call's look.
  const bool looked_while_sending = x11.looked_while_sending;
  x11.looked_while_sending = false;
  XEvent ev;
  if (XQLength(d) > 0) {
    XNextEvent(d, &ev);
    return handle_event(ev);
  }
  // One look at the connection, never waiting. The library reads the socket only when it has
  // to, and then keeps what it read: while its count of bytes read is where the last full look
  // left it, an event can only be waiting in the socket, and asking the socket is one system
  // call where Xlib's own look makes two. Drawing on the window has asked it already when it
  // sent its request (test 1 draws and then polls in every pass): found empty there, it is
  // not asked twice.
  ++x11.connection_looks;
  xcb_connection_t* c = XGetXCBConnection(d);
  if (xcb_total_read(c) == x11.read_at_last_look && xcb_connection_has_error(c) == 0) {
    if (looked_while_sending) return 0;
    struct pollfd socket {ConnectionNumber(d), POLLIN, 0};
    if (poll(&socket, 1, 0) == 0) return 0;
  }
  // Something has arrived, or the library holds what it read meanwhile (answers to the
  // hand-overs, or input met while sending): Xlib takes it all in. A lost connection ends the
  // program here, through on_x_io_error.
  const int queued = XEventsQueued(d, QueuedAfterReading);
  x11.read_at_last_look = xcb_total_read(c);
  if (queued == 0) return 0;
  XNextEvent(d, &ev);
  return handle_event(ev);
}

void delay_ms(int64_t ms) {
  if (usable()) XFlush(x11.display);
  sleep_ms(ms);
}

void release_window_system() {
  if (x11.display == nullptr) return;
  if (x11.win != nullptr) close_window(x11.win);
  stop_drawing();
  while (x11.images != nullptr) {
    image* next = x11.images->next;
    free_image(x11.images);
    x11.images = next;
  }
  if (usable()) {
    if (x11.font != nullptr) XftFontClose(x11.display, x11.font);
    if (x11.text_colour_set) XftColorFree(x11.display, x11.visual, x11.colormap, &x11.text_colour);
    if (x11.own_colormap) XFreeColormap(x11.display, x11.colormap);
    XCloseDisplay(x11.display);
  }
  x11 = x11_state{};
}
