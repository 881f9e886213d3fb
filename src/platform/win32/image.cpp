// Images, the image view and drawing on the Windows window system and GDI.
//
// An image is a 32-bit DIB section: the shared raster code draws straight into its bits, so
// the backbuffer has the same pixels as on every other platform. The view is a STATIC control
// with SS_BITMAP that shows a bitmap of its own; handing it an image copies the image's pixels
// into that bitmap and repaints the control, so the view shows the picture of the hand-over
// (also when it is uncovered later) and never the image's later changes.
//
// Implements: the images, the image view and drawing of platform/window.h.
// Depends on: GDI (DIB sections, BitBlt, LineTo), the shared raster code (platform/raster.h),
//   window_state.h.
// Cannot: draw lines whose end points lie farther out than GDI takes (27 bits); they are cut
//   to the client area first.
#include "platform/window.h"

#include <windows.h>

#include "platform/raster.h"
#include "window_state.h"

namespace win32_window {

namespace {

void describe(const image* img, BITMAPINFO* info) {
  *info = BITMAPINFO{};
  info->bmiHeader.biSize = sizeof info->bmiHeader;
  info->bmiHeader.biWidth = img->width;
  info->bmiHeader.biHeight = -img->height;  // rows top first
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 32;
  info->bmiHeader.biCompression = BI_RGB;
}

// GDI takes coordinates of at most 27 bits; farther end points are cut to the client area
// first (by the raster code's clipping, so the same pixels are drawn).
bool fits_gdi(int v) { return v >= -(1 << 26) && v <= (1 << 26); }

}  // namespace

void free_image(image* img) {
  if (img->dib != nullptr) DeleteObject(img->dib);
  delete img;
}

void forget_view(window* w) {
  // The control is gone with the window, or going: the bitmap it showed is ours to free.
  if (w->view != nullptr && w->hwnd != nullptr) DestroyWindow(w->view);
  if (w->view_bitmap != nullptr) DeleteObject(w->view_bitmap);
  w->view = nullptr;
  w->view_bitmap = nullptr;
  w->view_width = w->view_height = 0;
}

void release_copy_dc() {
  if (win32.copy_dc != nullptr) DeleteDC(win32.copy_dc);
  win32.copy_dc = nullptr;
}

}  // namespace win32_window

using namespace win32_window;

image* create_image(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!ensure_initialised()) return nullptr;
  image* img = new image{};
  img->width = width;
  img->height = height;
  BITMAPINFO info;
  describe(img, &info);
  void* bits = nullptr;
  // The section's memory comes zeroed: every pixel black.
  img->dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (img->dib == nullptr || bits == nullptr) {
    free_image(img);
    return nullptr;
  }
  img->raster = raster_target{static_cast<uint32_t*>(bits), width, height, width};
  img->next = win32.images;
  win32.images = img;
  return img;
}

bool create_image_view(int left, int top, int width, int height, image* img) {
  window* w = win32.win;
  if (!window_alive(w) || width <= 0 || height <= 0) return false;
  forget_view(w);
  w->view = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP, left, top,
                            width, height, w->hwnd, nullptr, win32.instance, nullptr);
  if (w->view == nullptr) return false;
  w->view_width = width;
  w->view_height = height;
  if (img != nullptr) {
    set_image_view(img);
  } else {
    UpdateWindow(w->view);
    show_on_screen();
  }
  return true;
}

void set_image_view(image* img) {
  window* w = win32.win;
  if (!window_alive(w) || w->view == nullptr || img == nullptr) return;
  if (w->view_bitmap == nullptr || w->view_width != img->width ||
      w->view_height != img->height) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, img->width, img->height);
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr) return;
    // The control sizes itself to the bitmap. One that it returns other than ours is a copy
    // it made and leaves to us.
    HBITMAP previous = reinterpret_cast<HBITMAP>(SendMessageW(
        w->view, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (previous != nullptr && previous != w->view_bitmap) DeleteObject(previous);
    if (w->view_bitmap != nullptr) DeleteObject(w->view_bitmap);
    w->view_bitmap = bitmap;
    w->view_width = img->width;
    w->view_height = img->height;
  }
  if (win32.copy_dc == nullptr) win32.copy_dc = CreateCompatibleDC(nullptr);
  if (win32.copy_dc == nullptr) return;
  BITMAPINFO info;
  describe(img, &info);
  // Selected only for the copy: the control selects the bitmap into its own DC to paint.
  HGDIOBJ before = SelectObject(win32.copy_dc, w->view_bitmap);
  SetDIBitsToDevice(win32.copy_dc, 0, 0, static_cast<DWORD>(img->width),
                    static_cast<DWORD>(img->height), 0, 0, 0, static_cast<UINT>(img->height),
                    img->raster.pixels, &info, DIB_RGB_COLORS);
  SelectObject(win32.copy_dc, before);
  InvalidateRect(w->view, nullptr, FALSE);
  UpdateWindow(w->view);
  show_on_screen();
}

void start_drawing(image* img) {
  stop_drawing();
  win32.target = img != nullptr ? target_kind::on_image : target_kind::none;
  win32.target_image = img;
}

void start_drawing(window* w) {
  stop_drawing();
  if (!window_alive(w)) return;
  win32.window_dc = GetDC(w->hwnd);
  if (win32.window_dc == nullptr) return;
  // Colours go to the DC's own pen and brush: no GDI object per colour.
  SelectObject(win32.window_dc, GetStockObject(DC_PEN));
  SelectObject(win32.window_dc, GetStockObject(DC_BRUSH));
  win32.target = target_kind::on_window;
}

void stop_drawing() {
  if (win32.target == target_kind::on_window && win32.window_dc != nullptr) {
    show_on_screen();
    if (window_alive(win32.win)) ReleaseDC(win32.win->hwnd, win32.window_dc);
  }
  win32.window_dc = nullptr;
  win32.target = target_kind::none;
  win32.target_image = nullptr;
}

void draw_box(int left, int top, int width, int height, uint32_t colour) {
  if (win32.target == target_kind::on_image) {
    raster_box(win32.target_image->raster, left, top, width, height, dib_pixel(colour));
  } else if (win32.target == target_kind::on_window) {
    window* w = win32.win;
    int l, t, r, b;
    if (!raster_clip_box(w->client_width, w->client_height, left, top, width, height, &l, &t, &r,
                         &b))
      return;
    SetDCBrushColor(win32.window_dc, colour);  // a COLORREF packs red low, as rgb does
    PatBlt(win32.window_dc, l, t, r - l, b - t, PATCOPY);
    show_on_screen();
  }
}

void draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (win32.target == target_kind::on_image) {
    raster_line(win32.target_image->raster, x1, y1, x2, y2, dib_pixel(colour));
  } else if (win32.target == target_kind::on_window) {
    window* w = win32.win;
    if (!fits_gdi(x1) || !fits_gdi(y1) || !fits_gdi(x2) || !fits_gdi(y2)) {
      if (!raster_clip_line(w->client_width, w->client_height, x1, y1, x2, y2, &x1, &y1, &x2,
                            &y2))
        return;
    }
    HDC dc = win32.window_dc;
    if (x1 != x2 || y1 != y2) {
      SetDCPenColor(dc, colour);
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
    }
    // LineTo stops one pixel short of its end point.
    SetPixelV(dc, x2, y2, colour);
    show_on_screen();
  }
}
