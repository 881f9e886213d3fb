// The status bar on an X server: a child window along the bottom of the client area whose
// background is a pixmap. Each field is painted into the pixmap (Xft for the text) and the
// server repaints the bar from it, also after an exposure.
//
// Implements: the status bar of platform/window.h.
// Depends on: Xlib, Xft with a sans-serif font, window_state.h.
// Cannot: follow the desktop's theme: it draws its fields, separators and progress bar itself.
#include "platform/window.h"

#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <string>
#include <vector>

#include "window_state.h"

namespace x11_window {

// Converts the program's packed colour to the visual's pixel value before setting it as gc's
// foreground.
void set_foreground(GC gc, uint32_t colour) { XSetForeground(x11.display, gc, to_pixel(colour)); }

void fill(Drawable d, GC gc, uint32_t colour, int left, int top, int width, int height) {
  // Empty or negative rectangles are skipped, so callers may pass sizes that came out as zero,
  // such as the fill of a progress bar at 0.
  if (width <= 0 || height <= 0) return;
  set_foreground(gc, colour);
  XFillRectangle(x11.display, d, gc, left, top, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

namespace {

// A field's left edge is the sum of the widths of the fields before it. For example, widths 100,
// 50 and 80 put field 2 at 150..230. The span is not clipped to the window here.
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
  // A field running past the client area is cut at its edge. A field wholly beyond it gives left
  // >= right, and nothing is painted.
  if (right > w->client_width) right = w->client_width;
  if (left >= right) return;
  int h = w->status_height;
  GC gc = w->plain_gc;
  Pixmap p = w->status_pixmap;

  // The whole field is painted with the face colour first, so no old text or bar shows through the
  // new content.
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
    // The bar needs at least 3 pixels each way: one-pixel frames on both sides and at least one
    // pixel of track.
    if (bar_right - bar_left >= 3 && bar_bottom - bar_top >= 3) {
      fill(p, gc, bar_frame_colour, bar_left, bar_top, bar_right - bar_left, bar_bottom - bar_top);
      int inner_left = bar_left + 1, inner_width = bar_right - bar_left - 2;
      int inner_top = bar_top + 1, inner_height = bar_bottom - bar_top - 2;
      fill(p, gc, bar_track_colour, inner_left, inner_top, inner_width, inner_height);
      // The value is clamped to 0..100, and the fill truncates. For example, with an inner width
      // of 94, a value of 50 fills 47 pixels and 150 fills all 94.
      int64_t v = f.value < 0 ? 0 : (f.value > 100 ? 100 : f.value);
      int filled = static_cast<int>(inner_width * v / 100);
      fill(p, gc, bar_fill_colour, inner_left, inner_top, filled, inner_height);
    }
  } else if (!f.text.empty() && x11.font != nullptr && w->status_draw != nullptr) {
    // The clip starts after the separator and stops at the field's right edge, so long text cannot
    // spill into the next field.
    XRectangle clip{static_cast<short>(content), 0, static_cast<unsigned short>(right - content),
                    static_cast<unsigned short>(h)};
    XftDrawSetClipRectangles(w->status_draw, 0, 0, &clip, 1);
    // Centres the font's height in the bar. For example, with h 23, ascent 11 and descent 3, the
    // baseline is (23-14)/2+11 = 15.
    int baseline = (h - (x11.font->ascent + x11.font->descent)) / 2 + x11.font->ascent;
    XftDrawStringUtf8(w->status_draw, &x11.text_colour, x11.font, content + text_indent, baseline,
                      reinterpret_cast<const FcChar8*>(f.text.data()),
                      static_cast<int>(f.text.size()));
  }
  // The server repaints this span of the status window from its background pixmap; with exposures
  // off, no events follow.
  XClearArea(x11.display, w->status, left, 0, static_cast<unsigned>(right - left),
             static_cast<unsigned>(h), False);
  XFlush(x11.display);
}

}  // namespace

void destroy_status_bar(window* w) {
  if (w->status == 0) return;
  // The Xft draw is destroyed before the pixmap it draws on. Zeroing status afterwards makes a
  // second call return at once and lets create_status_bar build a new bar.
  if (w->status_draw != nullptr) XftDrawDestroy(w->status_draw);
  XDestroyWindow(x11.display, w->status);
  XFreePixmap(x11.display, w->status_pixmap);
  w->status_draw = nullptr;
  w->status = 0;
  w->status_pixmap = 0;
  w->fields.clear();
}

}  // namespace x11_window

using namespace x11_window;

bool create_status_bar(window* w) {
  // Only the layer's one window can have a bar. A second call keeps the existing bar and reports
  // success.
  if (w == nullptr || w != x11.win || !usable()) return false;
  if (w->status != 0) return true;
  Display* d = x11.display;
  // The bar is no taller than the client area. A client height of 15 gives h 15 and status_y 0.
  int h = status_bar_height < w->client_height ? status_bar_height : w->client_height;
  w->status_height = h;
  w->status_y = w->client_height - h;
  w->status_pixmap = XCreatePixmap(d, w->id, static_cast<unsigned>(w->client_width),
                                   static_cast<unsigned>(h), static_cast<unsigned>(x11.depth));
  // Painting the pixmap before it becomes the background makes a new bar show the face colour at
  // once.
  fill(w->status_pixmap, w->plain_gc, face_colour, 0, 0, w->client_width, h);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = w->status_pixmap;
  w->status = XCreateWindow(d, w->id, 0, w->status_y, static_cast<unsigned>(w->client_width),
                            static_cast<unsigned>(h), 0, x11.depth, InputOutput, x11.visual,
                            CWBackPixmap, &attributes);
  if (w->status == 0) {
    XFreePixmap(d, w->status_pixmap);
    w->status_pixmap = 0;
    return false;
  }

  // The font and text colour are made once and kept in x11. If either fails, status_draw stays
  // null, and fields then get separators and bars but no text.
  if (x11.font == nullptr) x11.font = XftFontOpenName(d, x11.screen, "sans:pixelsize=12");
  if (!x11.text_colour_set) {
    XRenderColor black{0, 0, 0, 0xFFFF};
    x11.text_colour_set = XftColorAllocValue(d, x11.visual, x11.colormap, &black, &x11.text_colour);
  }
  if (x11.font != nullptr && x11.text_colour_set)
    w->status_draw = XftDrawCreate(d, w->status_pixmap, x11.visual, x11.colormap);

  XMapWindow(d, w->status);
  XFlush(d);
  return true;
}

void add_status_field(int width) {
  window* w = x11.win;
  // A width of 0 is accepted and a negative one ignored. The new field is painted at once.
  if (w == nullptr || w->status == 0 || !usable() || width < 0) return;
  w->fields.push_back(status_field{width, false, std::string(), 0});
  paint_field(w, w->fields.size() - 1);
}

void set_status_text(int field, const char* text) {
  window* w = x11.win;
  if (w == nullptr || w->status == 0 || !usable()) return;
  if (field < 0 || static_cast<size_t>(field) >= w->fields.size()) return;
  status_field& f = w->fields[static_cast<size_t>(field)];
  f.progress = false;
  // Null text clears the field. Switching to text leaves the stored progress value as it was.
  f.text = text != nullptr ? text : "";
  paint_field(w, static_cast<size_t>(field));
}

void set_status_progress(int field, int64_t value) {
  window* w = x11.win;
  if (w == nullptr || w->status == 0 || !usable()) return;
  if (field < 0 || static_cast<size_t>(field) >= w->fields.size()) return;
  status_field& f = w->fields[static_cast<size_t>(field)];
  // The value is stored unclamped; it is clamped only when painted.
  f.progress = true;
  f.value = value;
  paint_field(w, static_cast<size_t>(field));
}

