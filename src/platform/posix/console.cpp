// drawing_benchmark's console on a POSIX terminal: the controlling terminal, through the
// terminal layer.
//
// Implements: platform/console.h.
// Depends on: /dev/tty, the terminal layer, the shared line input (platform/console_keys.h)
//   and the give-back at the end (platform/release.h).
// Cannot: run without a controlling terminal; it says so and the program ends with status 1.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console_keys.h"  // read_console_line
#include "platform/posix/terminal.h"
#include "platform/release.h"

namespace {

struct console_state {
  bool open = false;
  bool positioned = false;
  std::mutex print_lock;
};

console_state console;

// Width used when the terminal cannot tell its size.
constexpr int FALLBACK_WIDTH = 80;

int screen_width() {
  int cols = 0, rows = 0;
  if (!terminal_size(&cols, &rows)) return 0;
  return cols;
}

// Writes UTF-8 text cut to the screen width in characters. Characters that reach past the right
// edge are still written: with auto-wrap off the terminal puts them all into the last column.
void print_limited(const char* utf8, size_t length) {
  int width = screen_width();
  size_t end = length;
  if (width > 0) {
    int characters = 0;
    for (size_t i = 0; i < length; ++i) {
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
      if (characters == width) {
        end = i;
        break;
      }
      ++characters;
    }
  }
  std::lock_guard<std::mutex> lock(console.print_lock);
  terminal_write(utf8, end);
}

}  // namespace

int console_open() {
  if (console.open) return 1;
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "drawing_benchmark: no terminal to use as the console (/dev/tty: %s)\n",
                 std::strerror(errno));
    return 0;
  }
  terminal_attach(fd, fd);
  terminal_take();
  terminal_clear();
  console.open = true;
  return 1;
}

void console_graphical(int mode) {
  console.positioned = mode == 1;
  terminal_set_auto_wrap(!console.positioned);
}

void console_cursor(int n) {
  terminal_set_cursor(n > 0, n > 0 ? (n < 10 ? n : 10) * 10 : 0);
}

void console_locate(int col, int row) {
  if (!console.positioned) return;
  terminal_move(col, row);
}

void console_color(int foreground, int background) {
  // Negative numbers would spill into the attribute's other bits.
  if (foreground < 0 || background < 0 || foreground > 15 || background > 15) return;
  terminal_set_attribute(static_cast<uint16_t>(foreground + 16 * background));
}

void console_print(const std::u16string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a half of a pair has no character of its own
    }
    append_utf8(utf8, cp);
  }
  print_limited(utf8.data(), utf8.size());
}

void console_print(const char* utf8) { print_limited(utf8, std::strlen(utf8)); }

std::u16string console_input() {
  console_line_io io;
  io.read_byte = terminal_read_byte;
  io.screen_width = [] {
    int width = screen_width();
    return width > 0 ? width : FALLBACK_WIDTH;
  };
  io.position = terminal_position;
  io.move = [](int col, int row) { terminal_move(col, row); };
  io.write = [](const char* utf8, size_t length) {
    std::lock_guard<std::mutex> lock(console.print_lock);
    terminal_write(utf8, length);
  };
  return read_console_line(io);
}

void end_program() {
  run_release_step();
  terminal_give_back();
  if (int error = terminal_output_error()) {
    // The screen never showed everything: the run did not reach the user.
    std::fprintf(stderr,
                 "drawing_benchmark: the results could not be written to the console (%s)\n",
                 std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}
