// console_benchmark's console services on a POSIX terminal: standard output for the screen,
// standard input for the final key, both through the terminal layer.
//
// Implements: platform/console_services.h.
// Depends on: the terminal layer and the clocks (platform/clock.h).
// Cannot: size, colour or place anything when standard output is no terminal; then only the
//   texts are written, in layout order.
#include "platform/console_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/formatted_text.h"
#include "platform/posix/terminal.h"

namespace {

bool attached = false;

void attach() {
  if (attached) return;
  attached = true;
  terminal_attach(1, 0);
}

// Bytes that follow the first one of a key are already on their way; this bounds how long the
// wait for one of them may take, so a lone Escape still ends the wait.
constexpr int rest_of_key_ms = 50;

// Reads and drops the rest of a key that arrives as several bytes (escape sequences of arrow
// and function keys, multi-byte UTF-8 characters), so nothing of it is left for the shell.
void drain_rest_of_key(int first) {
  if (first == 0x1b) {
    int next = terminal_read_byte(rest_of_key_ms);
    if (next == '[' || next == 'O') {
      // Parameters and intermediates up to the final byte (0x40..0x7e).
      for (int k = 0; k < 32; ++k) {
        int b = terminal_read_byte(rest_of_key_ms);
        if (b < 0 || (b >= 0x40 && b <= 0x7e)) break;
      }
    }
    return;
  }
  int continuation = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : first >= 0xc0 ? 1 : 0;
  for (int k = 0; k < continuation; ++k)
    if (terminal_read_byte(rest_of_key_ms) < 0) break;
}

}  // namespace

console_handle console_std_output() {
  attach();
  return 1;
}

bool console_read_cursor(console_handle, console_coord* pos) {
  attach();
  if (!terminal_output_is_tty()) return false;
  int col = 0, row = 0;
  terminal_position(&col, &row);
  pos->x = static_cast<int16_t>(col);
  pos->y = static_cast<int16_t>(row);
  return true;
}

void console_set_cursor(console_handle, console_coord pos) {
  attach();
  if (!terminal_output_is_tty()) return;
  terminal_move(pos.x, pos.y);
}

void console_set_cursor_info(console_handle, uint32_t size, bool visible) {
  attach();
  // The console turns down sizes outside 1..100 and then changes nothing, visibility included.
  if (size < 1 || size > 100) return;
  terminal_set_cursor(visible, static_cast<int>(size));
}

void console_set_text_attribute(console_handle, uint16_t attribute) {
  attach();
  terminal_set_attribute(attribute);
}

void console_sleep(int ms) { sleep_ms(ms); }

void console_printf(const char* format, ...) {
  attach();
  va_list args;
  va_start(args, format);
  formatted_text text(format, args);
  va_end(args);
  if (text.length() < 0) return;
  terminal_write(text.data(), static_cast<size_t>(text.length()));
}

void console_mode(int cols, int rows) {
  attach();
  terminal_take();
  if (!terminal_output_is_tty()) return;
  terminal_request_size(cols, rows);
  terminal_clear();
  terminal_flush();
  // The terminal answers a resize in its own time; the layout placed right after must already
  // meet the new size, or its positions would be refused. A terminal that ignores the request
  // keeps its size, and after a short while the program goes on with that.
  for (int waited = 0; waited < 250; waited += 5) {
    int now_cols = 0, now_rows = 0;
    if (!terminal_size(&now_cols, &now_rows) || (now_cols == cols && now_rows == rows)) break;
    sleep_ms(5);
  }
}

int console_wait_key() {
  attach();
  terminal_take();
  terminal_flush();
  int key = terminal_read_byte(-1);
  if (key >= 0 && terminal_input_is_tty()) drain_rest_of_key(key);
  if (int error = terminal_output_error()) {
    // The run is over, but its results never reached the user: that is no success.
    std::fprintf(stderr, "console_benchmark: the results could not be written (%s)\n",
                 std::strerror(error));
    return 1;
  }
  return 0;
}

int64_t console_clock_ms() { return process_clock_ms(); }
