// Text output shared by both consoles of the Windows backend.
//
// Implements: the backend's own text output; console_text.cpp.
// Depends on: the console API, WriteFile for a file or pipe.
// Cannot: show a text in a console without the characters' font, or report a failed write
//   that the console host itself swallows (Wine's does).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// True when the handle is a console screen buffer (not a file, pipe or nothing).
bool console_text_is_console(HANDLE out);

// Writes UTF-8 text to out. A console gets the characters themselves (WriteConsoleW), so
// that "ä" shows whatever code page the console has; a file or pipe gets the UTF-8 bytes.
// A write that fails (a full disk, a closed pipe, no handle at all) loses the rest of the
// text and is kept by console_text_output_error; the run goes on.
void console_text_write(HANDLE out, const char* utf8, size_t length);

// Writes UTF-16 text to a console, all of it unless the console is gone (kept as above).
void console_text_write_wide(HANDLE out, const wchar_t* text, size_t length);

// 0 while every text written through this file reached its output; otherwise the system's
// error code of the first write that did not. The programs report it at their end: results
// that never reached the user are no success.
DWORD console_text_output_error();

// Says on standard error (the handle err) that program's results could not be written, with
// the system's text for error. Nothing when err is no handle.
void console_text_report_error(HANDLE err, const char* program, DWORD error);

// The lowest row that has received text: lowest_row, or the row of the cursor now where that
// is lower (the cursor stands on the row written last).
int console_text_lowest_row(HANDLE out, int lowest_row);

// Puts the cursor at the start of the row below lowest_row, where whoever shares the console
// goes on below the results; when the results reach the last row, a line break scrolls the
// screen by one row. Nothing when no row was written.
void console_text_cursor_below(HANDLE out, int lowest_row);

// Empties the whole screen buffer in its current colours and puts the cursor at the top left.
void console_text_clear(HANDLE out);
