// Images, the image view and drawing on an X server.
//
// Implements: the images, the image view and drawing of platform/window.h.
// Depends on: Xlib, XCB for drawing on the window, MIT-SHM where the server offers it (images
//   travel through the connection otherwise), the shared raster code (platform/raster.h),
//   window_state.h.
// Cannot: go on without the X server: a lost connection ends the process (see window.cpp).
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

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/raster.h"
#include "window_state.h"

namespace x11_window {


namespace {

// Detaches and frees a segment made by attach_segment; ximage's data are its memory.
void release_segment(XShmSegmentInfo* segment, XImage* ximage) {
  if (usable()) XShmDetach(x11.display, segment);
  ximage->data = nullptr;
  XDestroyImage(ximage);
  shmdt(segment->shmaddr);
}

}  // namespace

void free_image(image* img) {
  if (img->flipping) {
    if (usable()) {
      for (shared_buffer& b : img->buffers) XFreePixmap(x11.display, b.pixmap);
    }
    for (shared_buffer& b : img->buffers) release_segment(&b.segment, b.ximage);
    if (usable()) XSync(x11.display, False);
  } else if (img->ximage != nullptr) {
    if (img->shm_attached) {
      release_segment(&img->shm, img->ximage);
      if (usable()) XSync(x11.display, False);
    } else {
      XDestroyImage(img->ximage);  // frees the pixel memory too
    }
  }
  if (!img->flipping && !img->direct) std::free(img->raster.pixels);
  delete img;
}

namespace {

// An XImage in the server's format whose pixels live in a shared memory segment the server
// reads directly. Null when the server cannot attach it (another machine, no MIT-SHM).
XImage* attach_segment(XShmSegmentInfo* segment, int width, int height) {
  XImage* xi = XShmCreateImage(x11.display, x11.visual, static_cast<unsigned>(x11.depth), ZPixmap,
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

  x11.trapping = true;
  x11.trapped_error = 0;
  Status attached = XShmAttach(x11.display, segment);
  XSync(x11.display, False);
  x11.trapping = false;
  // Both sides hold the segment now (or never will): marked for removal, it goes away with
  // the last detach, even if the program dies.
  shmctl(segment->shmid, IPC_RMID, nullptr);
  if (!attached || x11.trapped_error != 0) {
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
    x11.trapping = true;
    x11.trapped_error = 0;
    b.pixmap = XShmCreatePixmap(x11.display, RootWindow(x11.display, x11.screen), b.segment.shmaddr,
                                &b.segment, static_cast<unsigned>(img->width),
                                static_cast<unsigned>(img->height),
                                static_cast<unsigned>(x11.depth));
    XSync(x11.display, False);
    x11.trapping = false;
    if (b.pixmap == 0 || x11.trapped_error != 0) {
      b.pixmap = 0;
      ok = false;
    }
  }
  if (made == 3 && ok) return true;
  for (int k = 0; k < 3; ++k) {
    shared_buffer& b = img->buffers[k];
    if (b.ximage == nullptr) continue;
    if (b.pixmap != 0) XFreePixmap(x11.display, b.pixmap);
    release_segment(&b.segment, b.ximage);
    b = shared_buffer{};
  }
  XSync(x11.display, False);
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
    XShmPutImage(x11.display, d, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(img->width),
                 static_cast<unsigned>(img->height), False);
  } else {
    XPutImage(x11.display, d, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(img->width),
              static_cast<unsigned>(img->height));
  }
}

}  // namespace

void destroy_view(window* w) {
  if (w->view == 0) return;
  XDestroyWindow(x11.display, w->view);
  if (w->view_pixmap != 0) XFreePixmap(x11.display, w->view_pixmap);
  w->view = 0;
  w->view_pixmap = 0;
  w->view_background = 0;
}

namespace {

void show_background(window* w, Pixmap p) {
  if (w->view_background != p) {
    XSetWindowBackgroundPixmap(x11.display, w->view, p);
    w->view_background = p;
  }
  XClearWindow(x11.display, w->view);
}

}  // namespace

}  // namespace x11_window

using namespace x11_window;

image* create_image(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  image* img = new image{};
  img->width = width;
  img->height = height;
  img->showing = -1;

  if (ensure_display()) {
    if (x11.shm_pixmaps && make_flipping(img)) {
      img->flipping = true;
      img->direct = true;
      XImage* xi = img->buffers[0].ximage;
      img->bytes = static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(height);
      img->raster = raster_target{reinterpret_cast<uint32_t*>(xi->data), width, height,
                                  xi->bytes_per_line / 4};
      img->layout = x11.layout;
      img->layout.swap = (xi->byte_order == MSBFirst) != host_is_big_endian();
      img->next = x11.images;
      x11.images = img;
      return img;
    }
    if (x11.shm) {
      img->ximage = attach_segment(&img->shm, width, height);
      img->shm_attached = img->ximage != nullptr;
    }
    if (img->ximage == nullptr) {
      img->ximage = XCreateImage(x11.display, x11.visual, static_cast<unsigned>(x11.depth), ZPixmap,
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
    img->layout = x11.layout;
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
  img->next = x11.images;
  x11.images = img;
  return img;
}

bool create_image_view(int left, int top, int width, int height, image* img) {
  window* w = x11.win;
  if (w == nullptr || !usable() || width <= 0 || height <= 0) return false;
  Display* d = x11.display;
  destroy_view(w);
  w->view_width = width;
  w->view_height = height;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = to_pixel(rgb(0, 0, 0));
  w->view = XCreateWindow(d, w->id, left, top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, x11.depth, InputOutput, x11.visual,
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
  window* w = x11.win;
  if (w == nullptr || w->view == 0 || img == nullptr || !usable()) return;
  if (!img->flipping && img->ximage == nullptr) return;
  Display* d = x11.display;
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
                                     static_cast<unsigned>(x11.depth));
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
  x11.target = img != nullptr ? target_kind::on_image : target_kind::none;
  x11.target_image = img;
}

void start_drawing(window* w) {
  x11.target_image = nullptr;
  x11.target = (w != nullptr && w == x11.win && usable()) ? target_kind::on_window : target_kind::none;
}

void stop_drawing() {
  x11.target = target_kind::none;
  x11.target_image = nullptr;
}

namespace x11_window {

namespace {

// Drawing on the window goes through XCB: the request and its flush are then one write and
// the look for input that XCB makes before it writes, where XFlush would read the socket
// twice more for events. The window's drawing context is XCB's own (see open_window), so no
// state of it waits in Xlib's cache.
void window_colour(window* w, uint32_t colour) {
  if (!w->draw_colour_set || w->draw_colour != colour) {
    const uint32_t pixel = static_cast<uint32_t>(to_pixel(colour));
    xcb_change_gc(XGetXCBConnection(x11.display), w->draw_gc, XCB_GC_FOREGROUND, &pixel);
    w->draw_colour = colour;
    w->draw_colour_set = true;
  }
}

// Sends the drawing at once. XCB looks at the socket for input before it writes and takes in
// whatever has arrived, so the flush is also a look at the connection: the next
// poll_window_event need not look again unless the flush read something.
void send_drawing() {
  if (xcb_flush(XGetXCBConnection(x11.display)) > 0) {
    x11.looked_while_sending = true;
  } else {
    // A lost connection is Xlib's to report: this ends the program through on_x_io_error.
    XSync(x11.display, False);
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

}  // namespace x11_window

void draw_box(int left, int top, int width, int height, uint32_t colour) {
  if (x11.target == target_kind::on_image) {
    image* img = x11.target_image;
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
  } else if (x11.target == target_kind::on_window && x11.win != nullptr && usable()) {
    window* w = x11.win;
    int l, t, r, b;
    if (!raster_clip_box(w->client_width, w->client_height, left, top, width, height, &l, &t, &r,
                         &b))
      return;
    window_colour(w, colour);
    const xcb_rectangle_t box = {static_cast<int16_t>(l), static_cast<int16_t>(t),
                                 static_cast<uint16_t>(r - l), static_cast<uint16_t>(b - t)};
    xcb_poly_fill_rectangle(XGetXCBConnection(x11.display), static_cast<xcb_drawable_t>(w->id),
                            w->draw_gc, 1, &box);
    send_drawing();
  }
}

void draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x11.target == target_kind::on_image) {
    image* img = x11.target_image;
    make_current(img);
    raster_line(img->raster, x1, y1, x2, y2, make_pixel(img->layout, colour));
  } else if (x11.target == target_kind::on_window && x11.win != nullptr && usable()) {
    window* w = x11.win;
    if (!fits_protocol(x1) || !fits_protocol(y1) || !fits_protocol(x2) || !fits_protocol(y2)) {
      // The protocol carries 16-bit coordinates: cut the line to the client area first.
      if (!raster_clip_line(w->client_width, w->client_height, x1, y1, x2, y2, &x1, &y1, &x2,
                            &y2))
        return;
    }
    window_colour(w, colour);
    xcb_connection_t* c = XGetXCBConnection(x11.display);
    const auto drawable = static_cast<xcb_drawable_t>(w->id);
    const xcb_point_t ends[2] = {{static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
                                 {static_cast<int16_t>(x2), static_cast<int16_t>(y2)}};
    if (x1 == x2 && y1 == y2) {
      xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, drawable, w->draw_gc, 1, ends);
    } else {
      // Thin lines with the default cap style include both end points.
      xcb_poly_line(c, XCB_COORD_MODE_ORIGIN, drawable, w->draw_gc, 2, ends);
    }
    send_drawing();
  }
}

