// The console's line input, shared by every backend: each hands it a key source of bytes.
#include "platform/console_keys.h"

namespace {

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Control characters are keys of their own (Return, Backspace, Escape, Ctrl+letter) and
// never part of an escape sequence.
bool is_control(int byte) { return byte >= 0 && (byte < 0x20 || byte == 0x7f); }

// What skip_escape_sequence found: the sequence is over.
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
