// drawing_benchmark's console on Windows: a console of the program's own, written to by
// position through CONOUT$ and read as key events from CONIN$.
//
// Implements: platform/console.h.
// Depends on: the console API, console_text.h and console_give_back.h (what both consoles
//   share), key_events.h with the shared line input (platform/console_keys.h), and the
//   give-back at the end (platform/release.h).
// Cannot: show more than the console's width on a row (the rest of a text is cut), or run
//   without a console; it says so and the program ends with status 1.
#include "platform/console.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "console_give_back.h"
#include "console_text.h"
#include "key_events.h"
#include "platform/console_keys.h"
#include "platform/release.h"
#include "wide_text.h"

namespace {

struct console_state : kept_console {
  bool open = false;
  bool positioned = false;
  HANDLE err = INVALID_HANDLE_VALUE;  // standard error as the program was started with it
  console_key_source keys;
};

// Printing goes through the kept console's lock, as does its give-back; stays is set when the
// console was handed over by whoever started the program (Wine does so for a program started
// from a terminal): it stays after the program and is given back.
console_state console;

// Width used when the console cannot tell its size.
constexpr int FALLBACK_WIDTH = 80;

int screen_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console.out, &info)) return 0;
  return info.dwSize.X;
}

// Writes at most the screen's width of UTF-16 units, never half a surrogate pair. With wrapping
// off the console puts whatever reaches past the right edge into the last column.
void print_limited(const wchar_t* text, size_t length) {
  int width = screen_width();
  if (width > 0 && length > static_cast<size_t>(width)) {
    length = static_cast<size_t>(width);
    if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  }
  std::lock_guard<std::mutex> lock(console.lock);
  if (console.given_back) return;
  console_text_write_wide(console.out, text, length);
  console.lowest_row = console_text_lowest_row(console.out, console.lowest_row);
}

// Every cursor move of the program: none once the console is given back.
void move_cursor(int col, int row) {
  std::lock_guard<std::mutex> lock(console.lock);
  if (!console.given_back)
    SetConsoleCursorPosition(console.out, COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
}

void say_no_console() {
  static const char message[] =
      "drawing_benchmark: no console could be opened for the program\r\n";
  if (console.err != nullptr && console.err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(console.err, message, sizeof message - 1, &written, nullptr);
  }
  OutputDebugStringA(message);
}

HANDLE open_console_file(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int console_open() {
  if (console.open) return 1;
  // A new console becomes the standard handles; the message of a failure goes where standard
  // error went before.
  console.err = GetStdHandle(STD_ERROR_HANDLE);
  if (!AllocConsole()) {
    // A windowed program has no console unless its starter handed one over; that one is used,
    // as the program's own, when a new one cannot be had.
    console.stays = true;
  }
  HANDLE out = open_console_file(L"CONOUT$");
  HANDLE in = open_console_file(L"CONIN$");
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(out, &info)) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    // Without a screen (Wine with neither terminal nor display) a console can be allocated
    // that nobody sees; the program must not wait there for a Return.
    if (!console.stays) FreeConsole();
    say_no_console();
    return 0;
  }
  keep_console(&console, out, in);
  // Raw key events: no line editing and no echo by the console, which would show typed keys
  // before the program reads them. Ctrl+C stays a signal for the system to handle.
  SetConsoleMode(console.in, ENABLE_PROCESSED_INPUT);
  first_look_at_input(console.in);
  give_back_on_console_events(&console);
  if (console.stays) {
    // A handed-over console shows what was there before; the program starts on an empty one.
    console_text_clear(console.out);
  }
  console.keys.attach(console.in);
  console.open = true;
  return 1;
}

void console_graphical(int mode) {
  console.positioned = mode == 1;
  SetConsoleMode(console.out,
                 console.positioned ? 0 : ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

void console_cursor(int n) {
  CONSOLE_CURSOR_INFO info{25, FALSE};
  GetConsoleCursorInfo(console.out, &info);
  if (n > 0) {
    info.dwSize = static_cast<DWORD>((n < 10 ? n : 10) * 10);
    info.bVisible = TRUE;
  } else {
    info.bVisible = FALSE;
  }
  std::lock_guard<std::mutex> lock(console.lock);
  if (!console.given_back) SetConsoleCursorInfo(console.out, &info);
}

void console_locate(int col, int row) {
  if (console.positioned) move_cursor(col, row);
}

void console_color(int foreground, int background) {
  // Negative numbers would spill into the attribute's other bits.
  if (foreground < 0 || background < 0 || foreground > 15 || background > 15) return;
  std::lock_guard<std::mutex> lock(console.lock);
  if (!console.given_back)
    SetConsoleTextAttribute(console.out, static_cast<WORD>(foreground + 16 * background));
}

void console_print(const std::u16string& text) {
  print_limited(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

void console_print(const char* utf8) {
  std::wstring wide_text = wide(utf8, std::strlen(utf8));
  print_limited(wide_text.data(), wide_text.size());
}

std::u16string console_input() {
  console_line_io io;
  io.read_byte = [](int timeout_ms) { return console.keys.read_byte(timeout_ms); };
  io.screen_width = [] {
    int width = screen_width();
    return width > 0 ? width : FALLBACK_WIDTH;
  };
  io.position = [](int* col, int* row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.out, &info)) return;
    *col = info.dwCursorPosition.X;
    *row = info.dwCursorPosition.Y;
  };
  io.move = move_cursor;
  io.write = [](const char* utf8, size_t length) {
    if (length == 2 && std::memcmp(utf8, "\r\n", 2) == 0) {
      // Output mode 0 would show CR and LF as characters; the line break is a move.
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(console.out, &info) &&
          info.dwCursorPosition.Y + 1 < info.dwSize.Y)
        move_cursor(0, info.dwCursorPosition.Y + 1);
      return;
    }
    std::wstring wide_text = wide(utf8, length);
    std::lock_guard<std::mutex> lock(console.lock);
    if (!console.given_back) console_text_write_wide(console.out, wide_text.data(), wide_text.size());
  };
  return read_console_line(io);
}

void end_program() {
  run_release_step();
  {
    std::lock_guard<std::mutex> lock(console.lock);
    if (console.open) give_back_locked(&console);
  }
  if (DWORD error = console_text_output_error()) {
    // The screen never showed everything: the run did not reach the user.
    console_text_report_error(console.err, "drawing_benchmark", error);
    std::exit(1);
  }
  std::exit(0);
}
