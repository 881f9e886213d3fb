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
    const wchar_t* p = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(out, p, static_cast<DWORD>(left), &written, nullptr) || written == 0)
        return;  // the console is gone: nothing more can be shown
      p += written;
      left -= written;
    }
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
