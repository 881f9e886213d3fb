// drawing_benchmark's console on a POSIX terminal: the controlling terminal, through the
// terminal layer.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console_keys.h"
#include "platform/terminal.h"
#include "platform/release.h"

namespace {

struct console_state {
  bool open = false;
  bool positioned = false;
  std::mutex print_lock;
};

console_state c;

// Width used when the terminal cannot tell its size.
constexpr int FALLBACK_WIDTH = 80;

int screen_width() {
  int cols = 0, rows = 0;
  if (!terminal_size(&cols, &rows)) return 0;
  return cols;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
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
  std::lock_guard<std::mutex> lock(c.print_lock);
  terminal_write(utf8, end);
}

// Control characters are keys of their own (Return, Backspace, Escape, Ctrl+letter) and
// never part of an escape sequence.
bool is_control(int byte) { return byte >= 0 && (byte < 0x20 || byte == 0x7f); }

// What skip_escape_sequence found: the sequence is over, or input ended.
constexpr int SEQUENCE_DONE = -10;

// The rest of an escape sequence after ESC. Returns SEQUENCE_DONE, TERMINAL_EOF at end of
// input, or a control character that arrived before the sequence was complete: that ends the
// sequence and counts as the key it is, so a Return typed right after Escape is not lost.
int skip_escape_sequence(const console_line_io& io) {
  int byte = io.read_byte(CONSOLE_ESCAPE_WAIT_MS);
  for (;;) {
    if (byte == TERMINAL_EOF) return TERMINAL_EOF;
    if (byte == TERMINAL_TIMEOUT) return SEQUENCE_DONE;  // a lone Escape key
    if (byte != 0x1b) break;
    // ESC ESC ...: Alt with a key that itself starts with ESC (Alt+arrow on some terminals).
    byte = io.read_byte(CONSOLE_ESCAPE_WAIT_MS);
  }
  if (is_control(byte)) return byte;
  if (byte == '[') {
    // CSI: parameter and intermediate bytes, then one final byte 0x40..0x7E. The Linux
    // console's F1..F5 send ESC [ [ letter.
    byte = io.read_byte(-1);
    if (byte == '[') byte = io.read_byte(-1);
    while (byte != TERMINAL_EOF && !(byte >= 0x40 && byte <= 0x7E)) {
      if (is_control(byte)) return byte;
      byte = io.read_byte(-1);
    }
    return byte == TERMINAL_EOF ? TERMINAL_EOF : SEQUENCE_DONE;
  }
  if (byte == 'O') {
    // SS3: one more byte names the key (F1..F4, keypad keys, arrows in application mode).
    byte = io.read_byte(-1);
    if (byte == TERMINAL_EOF) return TERMINAL_EOF;
    return is_control(byte) ? byte : SEQUENCE_DONE;
  }
  return SEQUENCE_DONE;  // Alt with a key: the key's byte goes with the Escape
}

}  // namespace

std::u16string read_console_line(const console_line_io& io) {
  std::u16string text;
  int held = -1;  // a byte that ended a broken character and starts the next key
  for (;;) {
    int byte = held >= 0 ? held : io.read_byte(-1);
    held = -1;
    if (byte == TERMINAL_EOF) return text;
    if (byte == TERMINAL_TIMEOUT) continue;

    if (byte == '\r' || byte == '\n') {
      io.write("\r\n", 2);
      return text;
    }
    if (byte == 8 || byte == 127) {
      if (text.empty()) continue;
      int col = 0, row = 0;
      io.position(&col, &row);
      io.move(col - 1, row);
      io.write(" ", 1);
      io.move(col - 1, row);
      // A character beyond the basic plane is two UTF-16 units.
      if (text.size() >= 2 && text.back() >= 0xDC00 && text.back() <= 0xDFFF) text.pop_back();
      text.pop_back();
      continue;
    }
    if (byte == 0x1b) {
      int after = skip_escape_sequence(io);
      if (after == TERMINAL_EOF) return text;
      if (after != SEQUENCE_DONE) held = after;
      continue;
    }
    if (byte < 0x20) continue;  // Tab, Ctrl+letter and the like carry nothing to show

    // One character in UTF-8: a lead byte and its continuation bytes.
    char bytes[4] = {static_cast<char>(byte)};
    int count = 1;
    char32_t cp = static_cast<char32_t>(byte);
    if (byte >= 0x80) {
      int more = 0;
      if (byte >= 0xC2 && byte <= 0xDF) {
        more = 1;
        cp = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        more = 2;
        cp = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        more = 3;
        cp = byte & 0x07;
      } else {
        continue;  // a stray continuation byte or no UTF-8 lead byte
      }
      bool valid = true;
      for (int i = 0; i < more; ++i) {
        int next = io.read_byte(-1);
        if (next == TERMINAL_EOF) return text;
        if ((next & 0xC0) != 0x80) {
          held = next;
          valid = false;
          break;
        }
        bytes[count++] = static_cast<char>(next);
        cp = (cp << 6) | static_cast<char32_t>(next & 0x3F);
      }
      if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
          (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000))
        continue;
    }

    int col = 0, row = 0;
    io.position(&col, &row);
    if (col >= io.screen_width() - 1) continue;
    io.write(bytes, static_cast<size_t>(count));
    append_utf16(text, cp);
  }
}

int console_open() {
  if (c.open) return 1;
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "drawing_benchmark: no terminal to use as the console (/dev/tty: %s)\n",
                 std::strerror(errno));
    return 0;
  }
  terminal_attach(fd, fd);
  terminal_take();
  terminal_clear();
  c.open = true;
  return 1;
}

void console_graphical(int mode) {
  c.positioned = mode == 1;
  terminal_set_auto_wrap(!c.positioned);
}

void console_cursor(int n) {
  terminal_set_cursor(n > 0, n > 0 ? (n < 10 ? n : 10) * 10 : 0);
}

void console_locate(int col, int row) {
  if (!c.positioned) return;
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
    std::lock_guard<std::mutex> lock(c.print_lock);
    terminal_write(utf8, length);
  };
  return read_console_line(io);
}

void end_program() {
  run_release_step();
  terminal_give_back();
  if (int error = terminal_output_error()) {
    // The screen never showed everything: the run did not reach the user.
    std::fprintf(stderr, "drawing_benchmark: the results could not be written to the console (%s)\n",
                 std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}
