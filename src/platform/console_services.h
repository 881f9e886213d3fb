// The console services console_benchmark stands on: the process's standard output console,
// read and set by cursor position, cursor look and text attribute, plus the few runtime
// services its run needs (formatted output, the process clock, sizing the console and the
// final wait for a key).
//
// Every call that needs a console does nothing when standard output is not a console (a
// terminal on Linux, a console window on Windows); the texts then arrive one after another
// with nothing between them. A text that could not be written (standard output closed, a full
// disk) is lost and the run goes on; console_wait_key reports it at the end, on both systems.
#pragma once

#include <cstdint>

// A position on the console screen: column, then row (16-bit signed, as the console keeps it).
struct console_coord {
  int16_t x;
  int16_t y;
};

// Handle of the standard output console. Every service below takes one; it stays valid for
// the life of the process.
using console_handle = intptr_t;
console_handle console_std_output();

// Reads where the next character will land. False when standard output is no console; pos is
// then left as it was.
bool console_read_cursor(console_handle out, console_coord* pos);

// Moves the output position. A position outside the screen is refused and nothing moves.
void console_set_cursor(console_handle out, console_coord pos);

// Cursor size in percent of a cell (accepted from 1 to 100) and visibility.
void console_set_cursor_info(console_handle out, uint32_t size, bool visible);

// Text attribute for what is written next: foreground + 16 * background, console colours.
void console_set_text_attribute(console_handle out, uint16_t attribute);

// Sleeps ms milliseconds.
void console_sleep(int ms);

// printf to the console; the text is on the screen when the call returns.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sizes the console to cols x rows and leaves it empty, as a freshly sized console is.
// A console that cannot take the size keeps its own.
void console_mode(int cols, int rows);

// Waits for one key without echoing it and without printing anything. When standard input is
// no console, one byte is read and end of input ends the wait at once. Returns the exit
// status of the wait: 0, or 1 (after a message on standard error) when any text could not be
// written to standard output.
int console_wait_key();

// Process clock in milliseconds.
int64_t console_clock_ms();
