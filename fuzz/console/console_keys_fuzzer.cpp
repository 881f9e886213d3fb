// The console line editor fed any key bytes on a screen of any width. Besides crashes and
// sanitizer reports, it is a fault when the line shown differs from the text returned, when
// the text holds a control character or a lone surrogate, or when the input runs past the
// screen's last column but one.
//
// The first byte is the screen's width (1 to 64 columns) and the second the column the input
// starts at. A read that may give up waiting (the byte after an Escape) first takes one byte:
// odd means the wait ran out. Every other byte is a key byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace {

struct fake_screen {
  fake_screen(const uint8_t* d, size_t n) : data(d), size(n) {}
  const uint8_t* data;
  size_t size;
  size_t next = 0;
  int width = 1;
  int col = 0, last_col = 0;
  std::vector<std::string> cells;

  int take() { return next < size ? data[next++] : TERMINAL_EOF; }

  console_line_io io() {
    console_line_io io;
    io.read_byte = [this](int timeout_ms) {
      if (timeout_ms >= 0) {
        const int arrival = take();
        if (arrival == TERMINAL_EOF) return TERMINAL_EOF;
        if (arrival & 1) return TERMINAL_TIMEOUT;
      }
      return take();
    };
    io.screen_width = [this] { return width; };
    io.position = [this](int* c, int* r) {
      *c = col;
      *r = 0;
    };
    io.move = [this](int c, int r) {
      if (c >= 0 && c < width && r == 0) col = c;
    };
    io.write = [this](const char* utf8, size_t length) {
      for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\r' || byte == '\n') {
          col = 0;  // the line is over; what is on it stays
        } else if ((byte & 0xC0) == 0x80) {
          cells[size_t(last_col)] += char(byte);
        } else {
          cells[size_t(col)] = std::string(1, char(byte));
          last_col = col;
          if (col < width - 1) ++col;
        }
      }
    };
    return io;
  }
};

std::string utf8_of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      std::abort();  // a low surrogate alone
    }
    if (cp < 0x20 || cp == 0x7F) std::abort();  // a control character taken as text
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

size_t characters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fake_screen screen(data + 2, size - 2);
  screen.width = 1 + data[0] % 64;
  const int start = data[1] % screen.width;
  screen.col = start;
  screen.cells.assign(size_t(screen.width), " ");
  const std::u16string text = read_console_line(screen.io());

  const std::string typed = utf8_of(text);
  // The input stays left of the last column.
  if (int(start + characters(typed)) > screen.width - 1 && !typed.empty()) std::abort();
  // The row shows what was returned, then blanks where characters were taken back.
  std::string shown;
  for (size_t k = 0; k < characters(typed); ++k) shown += screen.cells[size_t(start) + k];
  if (shown != typed) std::abort();
  for (size_t x = size_t(start) + characters(typed); x < screen.cells.size(); ++x)
    if (screen.cells[x] != " ") std::abort();
  return 0;
}
