// Text output shared by both consoles of the Windows backend.
#include "console_text.h"

std::wstring console_text_wide(const char* utf8, size_t length) {
  std::wstring wide;
  if (length == 0) return wide;
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), nullptr, 0);
  if (count <= 0) return wide;
  wide.resize(static_cast<size_t>(count));
  MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), &wide[0], count);
  return wide;
}

bool console_text_is_console(HANDLE out) {
  DWORD mode = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

void console_text_write(HANDLE out, const char* utf8, size_t length) {
  if (out == nullptr || out == INVALID_HANDLE_VALUE || length == 0) return;
  if (console_text_is_console(out)) {
    std::wstring wide = console_text_wide(utf8, length);
    console_text_write_wide(out, wide.data(), wide.size());
    return;
  }
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(out, utf8, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return;  // a closed pipe or a full disk: the rest is lost, the run goes on
    utf8 += written;
    length -= written;
  }
}

void console_text_write_wide(HANDLE out, const wchar_t* text, size_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(out, text, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return;  // the console is gone: nothing more can be shown
    text += written;
    length -= written;
  }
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
