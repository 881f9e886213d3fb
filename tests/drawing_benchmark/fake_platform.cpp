#include "fake_platform.h"

#include <tuple>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/window.h"

// The platform's opaque handles get only an id here, and that id is what the log records in place
// of a pointer.
struct window {
  int id;
};
struct image {
  int id;
};

namespace fake {

std::vector<call> log;
bool quiet = false;
int64_t polls = 0;
int64_t lines = 0;
int64_t readings = 0;
std::deque<int64_t> clock_readings;
std::function<int64_t()> clock_fn;
std::function<int()> poll_fn;
std::deque<int> random_values;

namespace {

// Every open_window returns this one window, so its id 1 is the window id tests expect.
window the_window{1};
// create_image hands these out in turn and wraps after four; the first image after a reset has id
// 1, the backbuffer id the tests use.
image images[4] = {{1}, {2}, {3}, {4}};
int images_made = 0;

// Used only when printing a call; "?" covers a value outside the enumeration.
const char* name(op what) {
  switch (what) {
    case op::open_window: return "open_window";
    case op::close_window: return "close_window";
    case op::poll: return "poll_window_event";
    case op::create_status_bar: return "create_status_bar";
    case op::add_status_field: return "add_status_field";
    case op::status_text: return "set_status_text";
    case op::status_progress: return "set_status_progress";
    case op::create_image: return "create_image";
    case op::create_image_view: return "create_image_view";
    case op::set_image_view: return "set_image_view";
    case op::start_drawing_image: return "start_drawing(image)";
    case op::start_drawing_window: return "start_drawing(window)";
    case op::stop_drawing: return "stop_drawing";
    case op::draw_box: return "draw_box";
    case op::draw_line: return "draw_line";
    case op::delay: return "delay_ms";
    case op::elapsed_ms: return "elapsed_ms";
    case op::random_int: return "random_int";
    case op::locate: return "console_locate";
    case op::color: return "console_color";
    case op::print: return "console_print";
    case op::end_program: return "end_program";
  }
  return "?";
}

// Unused argument slots stay 0, so two records compare equal whenever the arguments that matter
// match.
call make(op what, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0) {
  call x;
  x.what = what;
  x.a = a;
  x.b = b;
  x.c = c;
  x.d = d;
  x.e = e;
  return x;
}

void record(const call& c) { log.push_back(c); }

// A null handle is logged as id 0.
int64_t id_of(const image* img) { return img ? img->id : 0; }
int64_t id_of(const window* w) { return w ? w->id : 0; }

}  // namespace

// Every field is compared, text and result included, so an expected elapsed, random or poll call
// must carry the same returned value.
bool operator==(const call& x, const call& y) {
  return std::tie(x.what, x.a, x.b, x.c, x.d, x.e, x.text, x.result) ==
         std::tie(y.what, y.a, y.b, y.c, y.d, y.e, y.text, y.result);
}

// Prints, for example, draw_line(-1, 400, 0, 199, 16711680) -> 0, adding the text in quotes only
// when it is not empty.
std::ostream& operator<<(std::ostream& os, const call& c) {
  os << name(c.what) << "(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ", " << c.e;
  if (!c.text.empty()) os << ", \"" << c.text << "\"";
  return os << ") -> " << c.result;
}

call stop_drawing() { return make(op::stop_drawing); }
call set_image_view(int64_t image_id) { return make(op::set_image_view, image_id); }
call start_drawing_image(int64_t image_id) { return make(op::start_drawing_image, image_id); }
call start_drawing_window(int64_t window_id) { return make(op::start_drawing_window, window_id); }
call draw_box(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour) {
  return make(op::draw_box, x, y, w, h, colour);
}
call draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour) {
  return make(op::draw_line, x1, y1, x2, y2, colour);
}
call status_text(int64_t field, const std::string& text) {
  call c = make(op::status_text, field);
  c.text = text;
  return c;
}
call status_progress(int64_t field, int64_t value) {
  return make(op::status_progress, field, value);
}
call locate(int64_t col, int64_t row) { return make(op::locate, col, row); }
call color(int64_t fg, int64_t bg) { return make(op::color, fg, bg); }
call print(const std::string& text) {
  call c = make(op::print);
  c.text = text;
  return c;
}
call elapsed(int64_t reading) {
  call c = make(op::elapsed_ms);
  c.result = reading;
  return c;
}
call random(int64_t low, int64_t high, int64_t value) {
  call c = make(op::random_int, low, high);
  c.result = value;
  return c;
}
call poll(int64_t code) {
  call c = make(op::poll);
  c.result = code;
  return c;
}
call close_window(int64_t window_id) { return make(op::close_window, window_id); }

// images_made goes back to 0 so that create_image starts again at id 1; the window and images keep
// their fixed ids.
void reset() {
  log.clear();
  quiet = false;
  polls = lines = readings = 0;
  clock_readings.clear();
  clock_fn = nullptr;
  poll_fn = nullptr;
  random_values.clear();
  images_made = 0;
}

// Filters the log in recorded order, e.g. only(op::draw_line) to check coordinates without the
// clock and random calls between them.
std::vector<call> only(op what) {
  std::vector<call> out;
  for (const call& c : log)
    if (c.what == what) out.push_back(c);
  return out;
}

}  // namespace fake

using fake::call;
using fake::make;
using fake::op;
using fake::record;

// --- window.h ---

window* open_window(int client_width, int client_height, const char* title, int style) {
  call c = make(op::open_window, client_width, client_height, style);
  c.text = title;
  record(c);
  return &fake::the_window;
}

void close_window(window* w) { record(make(op::close_window, fake::id_of(w))); }

int poll_window_event() {
  // The counter rises before the limit check and even in quiet mode, so poll_fn sees 1 on the
  // first call, tests can time passes by it, and the 200001st call throws.
  if (++fake::polls > fake::max_polls) throw fake::runaway{};
  const int code = fake::poll_fn ? fake::poll_fn() : 0;
  if (!fake::quiet) {
    call c = make(op::poll);
    c.result = code;
    record(c);
  }
  return code;
}

bool create_status_bar(window* w) {
  record(make(op::create_status_bar, fake::id_of(w)));
  return true;
}

void add_status_field(int width) { record(make(op::add_status_field, width)); }

void set_status_text(int field, const char* text) {
  call c = make(op::status_text, field);
  c.text = text;
  record(c);
}

void set_status_progress(int field, int64_t value) {
  record(make(op::status_progress, field, value));
}

image* create_image(int width, int height) {
  record(make(op::create_image, width, height));
  // The modulo makes the fifth image after a reset id 1 again.
  return &fake::images[fake::images_made++ % 4];
}

bool create_image_view(int x, int y, int width, int height, image* img) {
  record(make(op::create_image_view, x, y, width, height, fake::id_of(img)));
  return true;
}

void set_image_view(image* img) { record(make(op::set_image_view, fake::id_of(img))); }
void start_drawing(image* img) { record(make(op::start_drawing_image, fake::id_of(img))); }
void start_drawing(window* w) { record(make(op::start_drawing_window, fake::id_of(w))); }
void stop_drawing() { record(make(op::stop_drawing)); }

void draw_box(int x, int y, int width, int height, uint32_t colour) {
  record(make(op::draw_box, x, y, width, height, colour));
}

void draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
  // Counted before the quiet check, so lines matches the number of values plotted even when
  // nothing is logged.
  ++fake::lines;
  if (!fake::quiet) record(make(op::draw_line, x1, y1, x2, y2, colour));
}

void delay_ms(int64_t ms) { record(make(op::delay, ms)); }

void release_window_system() {}

// --- clock.h ---

int64_t elapsed_ms() {
  ++fake::readings;
  int64_t t = 0;
  // Scripted readings come first; once they run out clock_fn is used, and with neither the clock
  // reads 0.
  if (!fake::clock_readings.empty()) {
    t = fake::clock_readings.front();
    fake::clock_readings.pop_front();
  } else if (fake::clock_fn) {
    t = fake::clock_fn();
  }
  if (!fake::quiet) {
    call c = make(op::elapsed_ms);
    c.result = t;
    record(c);
  }
  return t;
}

// --- random.h ---

int random_int(int low, int high) {
  // With no scripted value the low bound is returned, so random_int(5, 19) gives 5 and
  // random_int(0, 255) gives 0.
  int v = low;
  if (!fake::random_values.empty()) {
    v = fake::random_values.front();
    fake::random_values.pop_front();
  }
  if (!fake::quiet) {
    call c = make(op::random_int, low, high);
    c.result = v;
    record(c);
  }
  return v;
}

// --- console.h ---

void console_locate(int col, int row) { record(make(op::locate, col, row)); }
void console_color(int foreground, int background) {
  record(make(op::color, foreground, background));
}
void console_print(const char* utf8) {
  call c = make(op::print);
  c.text = utf8;
  record(c);
}

void end_program() {
  // Recorded before the throw, so a log that ends the program always ends with this call.
  record(make(op::end_program));
  throw fake::program_ended{};
}
