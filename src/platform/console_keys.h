// How the console turns raw key bytes into a typed line. console_input runs this over the
// terminal layer; it is declared here so that it can also run over a recorded key stream and a
// small fake screen.
#pragma once

#include <functional>
#include <string>

#include "platform/utf8.h"

// What a key source returns besides a byte (0..255): the time ran out, or input ended.
constexpr int TERMINAL_EOF = -1;
constexpr int TERMINAL_TIMEOUT = -2;

struct console_line_io {
  // One byte of key input: 0..255, TERMINAL_TIMEOUT when timeout_ms ran out (timeout_ms < 0
  // waits as long as it takes) or TERMINAL_EOF at end of input.
  std::function<int(int timeout_ms)> read_byte;
  // Width of the screen in columns.
  std::function<int()> screen_width;
  // Where the next character lands.
  std::function<void(int* col, int* row)> position;
  // Moves the output position (refused outside the screen).
  std::function<void(int col, int row)> move;
  // Writes UTF-8 text at the output position in the current colours.
  std::function<void(const char* utf8, size_t length)> write;
};

// How long the byte after an Escape may take to arrive before the Escape counts as a key of
// its own. Terminals send the bytes of one key together.
constexpr int CONSOLE_ESCAPE_WAIT_MS = 50;

// Reads keys until Return (CR or LF) and returns the text typed, without the Return.
// - Return writes a line break: the output moves to column 0 of the next row.
// - Backspace (BS or DEL) with at least one character taken moves one column left, writes a
//   space there, moves back onto that column and drops the last character; with none taken it
//   does nothing.
// - Keys that carry no character are skipped: escape sequences (arrows, function keys, Alt
//   with a key, a lone Escape) and control characters.
// - Any other character (UTF-8) is taken only while the output column is less than the screen
//   width minus 1: it is written at the output position and appended to the text.
// - End of input ends the wait as Return would, but writes no line break.
std::u16string read_console_line(const console_line_io& io);
