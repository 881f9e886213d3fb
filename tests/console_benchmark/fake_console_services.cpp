/*
 * Records every console service call into the shared fake while keeping a small model of the
 * console: cursor position, cursor size and visibility, text attribute and screen size. Each
 * service takes fake.lock, appends a console_call with its arguments and calling thread, and
 * updates the model. Tests call reset before a run and take to read and clear the log.
 */
#include "fake_console_services.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console_services.h"

fake_console fake;

// Renders a call as the tests compare it: the name alone, the name with one number for attribute
// and sleep, or two numbers otherwise, e.g. "set_cursor 10 3".
std::string console_call::str() const {
  if (what == "printf") return "printf '" + text + "'";
  if (what == "std_output" || what == "read_cursor" || what == "wait_key" || what == "clock")
    return what;
  if (what == "attribute" || what == "sleep") return what + " " + std::to_string(a);
  return what + " " + std::to_string(a) + " " + std::to_string(b);
}

void fake_console::reset() {
  std::lock_guard<std::mutex> g(lock);
  calls.clear();
  cols = 80;
  rows = 24;
  col = row = 0;
  attribute = 7;
  cursor_size = 25;
  cursor_visible = true;
  clock_values.clear();
  clock_next = 0;
  wait_key_status = 0;
  on_read_cursor = nullptr;
  on_sleep = nullptr;
}

std::vector<console_call> fake_console::take() {
  std::lock_guard<std::mutex> g(lock);
  std::vector<console_call> out;
  out.swap(calls);
  return out;
}

namespace {
// Callers must already hold fake.lock, since record does not lock and the log is shared between
// threads.
void record(const char* what, long long a = 0, long long b = 0) {
  console_call c;
  c.what = what;
  c.a = a;
  c.b = b;
  c.thread = std::this_thread::get_id();
  fake.calls.push_back(c);
}
}  // namespace

console_handle console_std_output() {
  std::lock_guard<std::mutex> g(fake.lock);
  record("std_output");
  return 1;
}

bool console_read_cursor(console_handle, console_coord* pos) {
  // The hook is copied under the lock and run after it is released, so a hook that blocks still
  // lets another thread record its calls meanwhile.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(fake.lock);
    record("read_cursor");
    pos->x = int16_t(fake.col);
    pos->y = int16_t(fake.row);
    hook = fake.on_read_cursor;
  }
  if (hook) hook();
  return true;
}

void console_set_cursor(console_handle, console_coord pos) {
  std::lock_guard<std::mutex> g(fake.lock);
  record("set_cursor", pos.x, pos.y);
  // A position outside the screen is recorded but leaves the cursor where it stood; this is how
  // refused moves show.
  if (pos.x >= 0 && pos.x < fake.cols && pos.y >= 0 && pos.y < fake.rows) {
    fake.col = pos.x;
    fake.row = pos.y;
  }
}

void console_set_cursor_info(console_handle, uint32_t size, bool visible) {
  std::lock_guard<std::mutex> g(fake.lock);
  record("cursor_info", size, visible);
  // Sizes outside 1 to 100 are likewise recorded but change nothing.
  if (size >= 1 && size <= 100) {
    fake.cursor_size = size;
    fake.cursor_visible = visible;
  }
}

void console_set_text_attribute(console_handle, uint16_t attribute) {
  std::lock_guard<std::mutex> g(fake.lock);
  record("attribute", attribute);
  fake.attribute = attribute;
}

void console_sleep(int ms) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(fake.lock);
    record("sleep", ms);
    hook = fake.on_sleep;
  }
  if (hook) hook();
}

void console_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> g(fake.lock);
  record("printf");
  console_call& c = fake.calls.back();
  c.text = text;
  c.col = fake.col;
  c.row = fake.row;
  c.attribute = fake.attribute;
  for (const char* p = text; *p; ++p)
    if ((*p & 0xC0) != 0x80) ++fake.col;  // one column per character
}

void console_mode(int cols, int rows) {
  std::lock_guard<std::mutex> g(fake.lock);
  record("mode", cols, rows);
  fake.cols = cols;
  fake.rows = rows;
  fake.col = fake.row = 0;
}

int console_wait_key() {
  std::lock_guard<std::mutex> g(fake.lock);
  record("wait_key");
  return fake.wait_key_status;
}

int64_t console_clock_ms() {
  std::lock_guard<std::mutex> g(fake.lock);
  record("clock");
  if (fake.clock_values.empty()) return 0;
  // After the last reading, that reading repeats: with {100, 200} a third call returns 200.
  size_t k = fake.clock_next < fake.clock_values.size() ? fake.clock_next++ : fake.clock_values.size() - 1;
  return fake.clock_values[k];
}
