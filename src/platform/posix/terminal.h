// The POSIX backend's terminal layer, below both programs' consoles (platform/console.h,
// platform/console_services.h) and the X11 window's lost-server path: one text terminal,
// written to by column and row in the 16 console colours, and read from as raw keys.
//
// Positions are a column and a row counted from 0 at the top left of the screen. Colours are
// console colour numbers: bits blue 1, green 2, red 4, bright 8. A cell attribute is
// foreground + 16 * background; bit 14 asks for reverse video and bit 15 for underline.
//
// When the output is not a terminal, every request that would need a control sequence does
// nothing and only the texts are written, one after another. The layer keeps its own record
// of where the next character lands, in both cases.
//
// Control requests are collected and leave in one write together with the next text, or at
// terminal_flush. terminal_write always flushes, so every text is on the screen when it
// returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console_keys.h"

// Takes out_fd for output and in_fd for keys (they may be the same). Writes nothing and
// changes no setting yet. May be called once.
void terminal_attach(int out_fd, int in_fd);

bool terminal_output_is_tty();
bool terminal_input_is_tty();

// Makes the terminal the program's own until terminal_give_back: keys arrive one by one and
// are not echoed (signal keys such as Ctrl+C still work), and the terminal is given back on
// every way the process ends: return from main, exit(), and every signal whose default action
// ends the process (which then ends it by that same signal). A signal the process was started
// with ignored (nohup, a background job) stays ignored, and a handler someone else installed
// before stays in place. Ctrl+Z gives the terminal back while the process is stopped and takes
// it again on resume.
//
// The layer keeps what was written, cell by cell with its colours, and draws the screen again
// after a stop and continue (the shell wrote over it) and after the terminal changed its size:
// with the next text written, or at once while the program waits for a key or pauses. The
// signal handlers only ask for it; the drawing happens in the program's own flow.
void terminal_take();

// Gives the terminal back as it was found: terminal settings restored, colours reset, cursor
// shown, auto-wrap on, and the cursor placed at the start of the row below the lowest row that
// was written, so that the results stay on the screen above the shell's prompt. Safe to call
// twice; also called from the signal handlers.
void terminal_give_back();

// Asks the terminal to become cols x rows. A terminal that refuses keeps its size.
void terminal_request_size(int cols, int rows);

// Clears the whole screen and homes the cursor.
void terminal_clear();

// Size of the terminal as it is now. False (and 0 x 0) when the output is no terminal.
bool terminal_size(int* cols, int* rows);

// Moves the output position. A position outside the screen is refused: nothing moves and the
// result is false. Without a terminal the position is only recorded.
bool terminal_move(int col, int row);

// Where the next character will land.
void terminal_position(int* col, int* row);

// Colour attribute for the text that follows (see above).
void terminal_set_attribute(uint16_t attribute);

// Cursor shown or hidden. The size in percent of a cell is accepted but terminals draw their
// own cursor shape, so it only matters whether the cursor is visible.
void terminal_set_cursor(bool visible, int size_percent);

// Auto-wrap on or off. With it off, characters past the right edge all land in the last
// column, which keeps the last of them.
void terminal_set_auto_wrap(bool on);

// Writes UTF-8 text at the output position with no line break, then flushes. Control
// characters in the text are not interpreted by the layer; the caller passes printable text
// (or "\r\n", which moves to the start of the next row).
void terminal_write(const char* utf8, size_t length);

// Sends whatever control requests are still collected.
void terminal_flush();

// Reads one byte of key input. timeout_ms < 0 waits as long as it takes. Returns the byte
// (0..255), TERMINAL_TIMEOUT when the time ran out, or TERMINAL_EOF at end of input or on a
// read error: a key source for the console's line input (platform/console_keys.h). A repaint
// asked for while waiting happens at once.
int terminal_read_byte(int timeout_ms);

// Waits ms milliseconds (the rest of them after a signal that did not end the process). A
// repaint asked for meanwhile happens at once.
void terminal_pause(int64_t ms);

// 0 while everything written reached the output; otherwise the error (errno) of the first
// write that did not (a closed output, a full disk, a terminal that hung up). The program
// reports it at its end: results that never reached the user are no success.
int terminal_output_error();
