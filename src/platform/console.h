// The console of drawing_benchmark: a text console of the program's own, whatever standard
// output is, written to by position and read as raw keys. On Linux that is the controlling
// terminal of the process; on Windows a console allocated for the program (or the one its
// starter handed over).
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"  // elapsed_ms

// Takes the console, clears it and makes it the program's own until the end (on Linux see
// terminal_take; on Windows the console's close handler ends the process at once, giving a
// shared console back first). Returns nonzero on success. Without a console it writes a
// message to standard error and returns 0.
int console_open();

// 1: positioned mode. Output is placed by console_locate, no wrap at the right edge.
// 0: the terminal's ordinary line mode. Only 1 is used by the program.
void console_graphical(int mode);

// n > 0 shows the cursor (height min(n, 10) * 10 % of a cell where the terminal can show
// it); n <= 0 hides it.
void console_cursor(int n);

// In positioned mode, the next print starts at column col of row row. A position outside the
// screen is refused and the output position stays where it was.
void console_locate(int col, int row);

// Colours for the following prints, console colour numbers. Either value above 15: nothing
// changes.
void console_color(int foreground, int background);

// In positioned mode, writes at most the screen's width of characters of text at the output
// position, with no line break; characters that reach past the right edge all land in the last
// column, which keeps the last of them.
void console_print(const std::u16string& text);
void console_print(const char* utf8);

// In positioned mode, reads keys until Return and returns what was typed (see the program's
// closing prompt). Ends also at end of input.
std::u16string console_input();

// Releases what the platform holds (window, images, the console) and ends the process with
// exit status 0, or with 1 (after a message on standard error) when a text could not be
// written to the console. The same on both systems.
[[noreturn]] void end_program();
