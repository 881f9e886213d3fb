// Text output shared by both consoles of the Windows backend.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring console_text_wide(const char* utf8, size_t length);

// True when the handle is a console screen buffer (not a file, pipe or nothing).
bool console_text_is_console(HANDLE out);

// Writes UTF-8 text to out. A console gets the characters themselves (WriteConsoleW), so
// that "ä" shows whatever code page the console has; a file or pipe gets the UTF-8 bytes.
void console_text_write(HANDLE out, const char* utf8, size_t length);
