// Key events of the Windows console as the line input's byte stream.
//
// Implements: key_events.h.
// Depends on: the console API, the line input's key values (platform/console_keys.h), UTF-8
//   (platform/utf8.h).
// Cannot: tell keys apart that give no character (arrows, function keys): they give nothing.
#include "key_events.h"

#include "platform/console_keys.h"  // TERMINAL_EOF, TERMINAL_TIMEOUT
#include "platform/utf8.h"          // append_utf8

void console_key_source::attach(HANDLE in) {
  next_event = [in](INPUT_RECORD* event, int timeout_ms) {
    if (timeout_ms >= 0) {
      DWORD waited = WaitForSingleObject(in, static_cast<DWORD>(timeout_ms));
      if (waited == WAIT_TIMEOUT) return 0;
      if (waited != WAIT_OBJECT_0) return -1;
    }
    DWORD got = 0;
    if (!ReadConsoleInputW(in, event, 1, &got) || got == 0) return -1;
    return 1;
  };
}

int console_key_source::read_byte(int timeout_ms) {
  for (;;) {
    if (next_ < pending_.size()) return static_cast<unsigned char>(pending_[next_++]);
    pending_.clear();
    next_ = 0;

    INPUT_RECORD event;
    int got = next_event(&event, timeout_ms);
    if (got == 0) return TERMINAL_TIMEOUT;
    if (got < 0) return TERMINAL_EOF;
    if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) continue;
    wchar_t ch = event.Event.KeyEvent.uChar.UnicodeChar;
    if (ch == 0) continue;

    std::string bytes;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      high_surrogate_ = ch;  // the rest of the character comes with the next event
      continue;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
      if (high_surrogate_ == 0) continue;
      append_utf8(bytes, 0x10000 + ((static_cast<unsigned long>(high_surrogate_) - 0xD800) << 10) +
                             (ch - 0xDC00));
    } else if (ch == '\r' || ch == '\n' || ch == '\b') {
      bytes.push_back(static_cast<char>(ch));
    } else if (ch < 0x20 || ch == 0x7F) {
      high_surrogate_ = 0;
      continue;
    } else {
      append_utf8(bytes, ch);
    }
    high_surrogate_ = 0;
    WORD repeat = event.Event.KeyEvent.wRepeatCount;
    for (WORD k = 0; k < (repeat == 0 ? 1 : repeat); ++k) pending_ += bytes;
  }
}
