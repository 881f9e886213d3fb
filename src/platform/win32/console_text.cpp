// Text output shared by both consoles of the Windows backend.
//
// Implements: console_text.h.
// Depends on: the console API, WriteFile, FormatMessageA for the error's text.
// Cannot: keep more than the first failed write: later ones only repeat the news.
#include "console_text.h"

#include <cstdio>

#include "wide_text.h"

namespace {

// The first failed write of the run; later failures only repeat the news.
DWORD first_output_error = 0;

void keep_error(DWORD error) {
  if (first_output_error == 0) first_output_error = error != 0 ? error : ERROR_WRITE_FAULT;
}

}  // namespace

bool console_text_is_console(HANDLE out) {
  DWORD mode = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

void console_text_write(HANDLE out, const char* utf8, size_t length) {
  if (length == 0) return;
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    // Started with standard output closed: the text goes nowhere.
    keep_error(ERROR_INVALID_HANDLE);
    return;
  }
  if (console_text_is_console(out)) {
    const std::wstring text = wide(utf8, length);
    console_text_write_wide(out, text.data(), text.size());
    return;
  }
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(out, utf8, static_cast<DWORD>(length), &written, nullptr) || written == 0) {
      keep_error(GetLastError());  // a closed pipe or a full disk: the rest is lost
      return;
    }
    utf8 += written;
    length -= written;
  }
}

void console_text_write_wide(HANDLE out, const wchar_t* text, size_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(out, text, static_cast<DWORD>(length), &written, nullptr) ||
        written == 0) {
      keep_error(GetLastError());  // the console is gone: nothing more can be shown
      return;
    }
    text += written;
    length -= written;
  }
}

DWORD console_text_output_error() { return first_output_error; }

void console_text_report_error(HANDLE err, const char* program, DWORD error) {
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  char reason[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, reason, sizeof reason, nullptr);
  while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r' || reason[n - 1] == '.'))
    reason[--n] = '\0';
  if (n == 0) std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
  char message[400];
  int length = std::snprintf(message, sizeof message,
                             "%s: the results could not be written (%s)\r\n", program, reason);
  if (length <= 0) return;
  if (static_cast<size_t>(length) >= sizeof message) length = sizeof message - 1;
  DWORD written = 0;
  WriteFile(err, message, static_cast<DWORD>(length), &written, nullptr);
}

int console_text_lowest_row(HANDLE out, int lowest_row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) && info.dwCursorPosition.Y > lowest_row)
    return info.dwCursorPosition.Y;
  return lowest_row;
}

void console_text_cursor_below(HANDLE out, int lowest_row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (lowest_row < 0 || !GetConsoleScreenBufferInfo(out, &info)) return;
  int below = lowest_row + 1;
  if (below < info.dwSize.Y) {
    SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(below)});
    return;
  }
  SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(info.dwSize.Y - 1)});
  // Processed output for the line break, so that it scrolls instead of showing a character.
  DWORD mode = 0;
  GetConsoleMode(out, &mode);
  SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT);
  DWORD written = 0;
  WriteConsoleW(out, L"\n", 1, &written, nullptr);
  SetConsoleMode(out, mode);
}

void console_text_clear(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(out, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(out, info.wAttributes, cells, COORD{0, 0}, &done);
  SetConsoleCursorPosition(out, COORD{0, 0});
}
