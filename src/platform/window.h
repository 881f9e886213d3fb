// The window and drawing operations of drawing_benchmark: one top-level window with a status
// bar and an image view, an off-screen image, and drawing on either of them.
//
// Colours are packed values red + 256 * green + 65536 * blue (see rgb). Coordinates are whole
// pixels from the top left of the drawing target.
//
// Everything runs on the calling thread; window messages are handled only inside
// poll_window_event.
#pragma once

#include <cstdint>

struct window;  // the benchmark window
struct image;   // an off-screen 24-bit image

// Window styles.
constexpr int WINDOW_FIXED_DIALOG = 1;  // title bar with close box only, fixed frame, centred

// Event code of a request to close the window (close box, Alt+F4, Close in the window menu).
constexpr int WINDOW_EVENT_CLOSE = 16;

// Opens a top-level window whose client area is exactly client_width x client_height, centred
// on the screen, shown and activated. Returns nullptr when no window can be opened (no display).
window* open_window(int client_width, int client_height, const char* title, int style);

// Destroys the window with its status bar and image view. Images stay.
void close_window(window* w);

// Never waits. Returns an event produced earlier by the window if one is waiting; otherwise
// handles at most one message of the window system (painting included) and returns its event
// code, or 0 when nothing was waiting. A close request gives WINDOW_EVENT_CLOSE.
int poll_window_event();

// Attaches an empty status bar along the bottom edge of the client area. False on failure.
bool create_status_bar(window* w);

// Appends a field of the given width to the right of the status bar's fields.
void add_status_field(int width);

// The field shows the text (UTF-8), left-aligned, at once. Nothing without a status bar.
void set_status_text(int field, const char* text);

// The field shows a progress bar filled in proportion to value on 0..100 (<= 0 empty,
// >= 100 full), at once. Nothing without a status bar.
void set_status_progress(int field, int64_t value);

// A new off-screen image, 24 bits per pixel, every pixel black. nullptr when it cannot be made.
image* create_image(int width, int height);

// Creates the image view at (x, y) in the window and hands it the image (see set_image_view).
bool create_image_view(int x, int y, int width, int height, image* img);

// The view takes the image's current pixels, sizes itself to the image and is repainted before
// the call returns. Later changes of the image show only when it is handed again.
void set_image_view(image* img);

// Begins drawing on the image (in memory only) or on the window's client area (straight to
// the screen, over the view and the status bar; every line reaches the screen at once).
void start_drawing(image* img);
void start_drawing(window* w);

// Ends the drawing that is begun. With none begun it does nothing.
void stop_drawing();

// Fills (x, y) to (x + width - 1, y + height - 1) on the current target, clipped to it.
void draw_box(int x, int y, int width, int height, uint32_t colour);

// A line one pixel wide from (x1, y1) to (x2, y2), both end points drawn, clipped to the
// current target.
void draw_line(int x1, int y1, int x2, int y2, uint32_t colour);

// Suspends the program for ms milliseconds.
void delay_ms(int64_t ms);

// red + 256 * green + 65536 * blue.
constexpr uint32_t rgb(int red, int green, int blue) {
  return static_cast<uint32_t>(red) + 256u * static_cast<uint32_t>(green) +
         65536u * static_cast<uint32_t>(blue);
}

// Releases the window system's resources (window, images, connection); used when the program
// ends. Safe to call when nothing was opened.
void release_window_system();
