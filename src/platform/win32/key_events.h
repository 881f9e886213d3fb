// The console's key events as the byte stream that read_console_line takes: the characters of
// key-down events in UTF-8, each as often as the event repeats it. Key releases, keys without
// a character (arrows, function keys, Shift) and all other events (mouse, focus, size) give
// nothing. Return arrives as CR (Ctrl+Return as LF, which also ends a line) and
// Backspace as BS; other control characters (Escape, Tab,
// Ctrl with a letter) give nothing, as there is nothing to show for them.
//
// Implements: a key source for platform/console_keys.h; key_events.cpp.
// Depends on: the console API's input records.
// Cannot: see keys the console itself takes (Ctrl+C with processed input).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct console_key_source {
  // The next input event, waiting up to timeout_ms (< 0: as long as it takes). 1 with an
  // event, 0 when the time ran out, -1 when input ended or failed.
  std::function<int(INPUT_RECORD* event, int timeout_ms)> next_event;

  // Reads the events of a console input handle.
  void attach(HANDLE in);

  // One byte: 0..255, TERMINAL_TIMEOUT or TERMINAL_EOF (see platform/console_keys.h).
  int read_byte(int timeout_ms);

 private:
  std::string pending_;
  size_t next_ = 0;
  wchar_t high_surrogate_ = 0;
};
