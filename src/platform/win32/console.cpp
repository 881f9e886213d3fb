// drawing_benchmark's console on Windows: a console of the program's own, written to by
// position through CONOUT$ and read as key events from CONIN$.
#include "platform/console.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "key_events.h"
#include "console_text.h"
#include "wine.h"
#include "platform/console_keys.h"
#include "platform/release.h"

namespace {

struct console_state {
  bool open = false;
  bool positioned = false;
  // False when the console was handed over by whoever started the program (Wine does so for a
  // program started from a terminal): it stays after the program and is given back.
  bool own = true;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  // All printing, and the give-back that ends it.
  std::mutex print_lock;
  bool given_back = false;
  CONSOLE_CURSOR_INFO found_cursor{};
  WORD found_attributes = 7;
  DWORD found_mode = 0;
  DWORD found_input_mode = 0;
  HANDLE err = INVALID_HANDLE_VALUE;  // standard error as the program was started with it
  int lowest_row = -1;
  console_key_source keys;
};

console_state c;

// Width used when the console cannot tell its size.
constexpr int FALLBACK_WIDTH = 80;

int screen_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(c.out, &info)) return 0;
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
  std::lock_guard<std::mutex> lock(c.print_lock);
  if (c.given_back) return;
  console_text_write_wide(c.out, text, length);
  c.lowest_row = console_text_lowest_row(c.out, c.lowest_row);
}

// A console that outlives the program gets back its colours, cursor and output mode, and its
// cursor goes below the results, where whoever shares the console goes on.
void give_back_locked() {
  if (c.given_back) return;
  c.given_back = true;
  if (c.own) return;
  SetConsoleMode(c.out, c.found_mode);
  SetConsoleMode(c.in, c.found_input_mode);
  SetConsoleTextAttribute(c.out, c.found_attributes);
  SetConsoleCursorInfo(c.out, &c.found_cursor);
  console_text_cursor_below(c.out, c.lowest_row);
}

BOOL WINAPI on_console_event(DWORD event) {
  // Runs on a thread of the system's while the main thread goes on printing, timing or
  // drawing. Only the give-back of a console that stays behind is done here: it takes the
  // print lock, which the main thread holds only for a moment. The window and the images stay:
  // DestroyWindow from a thread that does not own the window fails, and freeing memory while
  // the main thread may hold the heap's lock could wait until the system's close time-out.
  // The system reclaims all of it with the process.
  {
    std::lock_guard<std::mutex> lock(c.print_lock);
    give_back_locked();
  }
  if (event == CTRL_CLOSE_EVENT) {
    // The process ends now, with the code the system gives a closed console's program, and
    // without the exit steps of the runtime and the libraries, which could wait for a lock
    // the main thread holds.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
  // Ctrl+C, Ctrl+Break, log-off, shut-down: the system ends the process at once.
  return FALSE;
}

void say_no_console() {
  static const char message[] =
      "drawing_benchmark: no console could be opened for the program\r\n";
  if (c.err != nullptr && c.err != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(c.err, message, sizeof message - 1, &written, nullptr);
  }
  OutputDebugStringA(message);
}

HANDLE open_console_file(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int console_open() {
  if (c.open) return 1;
  // A new console becomes the standard handles; the message of a failure goes where standard
  // error went before.
  c.err = GetStdHandle(STD_ERROR_HANDLE);
  if (!AllocConsole()) {
    // A windowed program has no console unless its starter handed one over; that one is used,
    // as the program's own, when a new one cannot be had.
    c.own = false;
  }
  c.out = open_console_file(L"CONOUT$");
  c.in = open_console_file(L"CONIN$");
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (c.out == INVALID_HANDLE_VALUE || c.in == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(c.out, &info)) {
    if (c.out != INVALID_HANDLE_VALUE) CloseHandle(c.out);
    if (c.in != INVALID_HANDLE_VALUE) CloseHandle(c.in);
    c.out = c.in = INVALID_HANDLE_VALUE;
    // Without a screen (Wine with neither terminal nor display) a console can be allocated
    // that nobody sees; the program must not wait there for a Return.
    if (c.own) FreeConsole();
    say_no_console();
    return 0;
  }
  c.found_attributes = info.wAttributes;
  GetConsoleCursorInfo(c.out, &c.found_cursor);
  GetConsoleMode(c.out, &c.found_mode);
  GetConsoleMode(c.in, &c.found_input_mode);
  // Raw key events: no line editing and no echo by the console, which would show typed keys
  // before the program reads them. Ctrl+C stays a signal for the system to handle.
  SetConsoleMode(c.in, ENABLE_PROCESSED_INPUT);
  // A first look at the input queue. Under Wine the console takes its terminal's keys raw only
  // from then on; before, the terminal itself would echo keys typed during the tests. Windows
  // needs no such look.
  if (running_under_wine()) WaitForSingleObject(c.in, 0);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  if (!c.own) {
    // A handed-over console shows what was there before; the program starts on an empty one.
    console_text_clear(c.out);
  }
  c.keys.attach(c.in);
  c.open = true;
  return 1;
}

void console_graphical(int mode) {
  c.positioned = mode == 1;
  SetConsoleMode(c.out, c.positioned ? 0 : ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

void console_cursor(int n) {
  CONSOLE_CURSOR_INFO info{25, FALSE};
  GetConsoleCursorInfo(c.out, &info);
  if (n > 0) {
    info.dwSize = static_cast<DWORD>((n < 10 ? n : 10) * 10);
    info.bVisible = TRUE;
  } else {
    info.bVisible = FALSE;
  }
  std::lock_guard<std::mutex> lock(c.print_lock);
  if (!c.given_back) SetConsoleCursorInfo(c.out, &info);
}

void console_locate(int col, int row) {
  if (!c.positioned) return;
  std::lock_guard<std::mutex> lock(c.print_lock);
  if (!c.given_back)
    SetConsoleCursorPosition(c.out, COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
}

void console_color(int foreground, int background) {
  // Negative numbers would spill into the attribute's other bits.
  if (foreground < 0 || background < 0 || foreground > 15 || background > 15) return;
  std::lock_guard<std::mutex> lock(c.print_lock);
  if (!c.given_back)
    SetConsoleTextAttribute(c.out, static_cast<WORD>(foreground + 16 * background));
}

void console_print(const std::u16string& text) {
  print_limited(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

void console_print(const char* utf8) {
  std::wstring wide = console_text_wide(utf8, std::strlen(utf8));
  print_limited(wide.data(), wide.size());
}

std::u16string console_input() {
  console_line_io io;
  io.read_byte = [](int timeout_ms) { return c.keys.read_byte(timeout_ms); };
  io.screen_width = [] {
    int width = screen_width();
    return width > 0 ? width : FALLBACK_WIDTH;
  };
  io.position = [](int* col, int* row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(c.out, &info)) return;
    *col = info.dwCursorPosition.X;
    *row = info.dwCursorPosition.Y;
  };
  io.move = [](int col, int row) {
    std::lock_guard<std::mutex> lock(c.print_lock);
    if (!c.given_back)
      SetConsoleCursorPosition(c.out, COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
  };
  io.write = [](const char* utf8, size_t length) {
    if (length == 2 && std::memcmp(utf8, "\r\n", 2) == 0) {
      // Output mode 0 would show CR and LF as characters; the line break is a move.
      CONSOLE_SCREEN_BUFFER_INFO info;
      std::lock_guard<std::mutex> lock(c.print_lock);
      if (!c.given_back && GetConsoleScreenBufferInfo(c.out, &info) &&
          info.dwCursorPosition.Y + 1 < info.dwSize.Y)
        SetConsoleCursorPosition(c.out, COORD{0, static_cast<SHORT>(info.dwCursorPosition.Y + 1)});
      return;
    }
    std::wstring wide = console_text_wide(utf8, length);
    std::lock_guard<std::mutex> lock(c.print_lock);
    if (!c.given_back) console_text_write_wide(c.out, wide.data(), wide.size());
  };
  return read_console_line(io);
}

void end_program() {
  run_release_step();
  {
    std::lock_guard<std::mutex> lock(c.print_lock);
    if (c.open) give_back_locked();
  }
  if (DWORD error = console_text_output_error()) {
    // The screen never showed everything: the run did not reach the user.
    console_text_report_error(c.err, "drawing_benchmark", error);
    std::exit(1);
  }
  std::exit(0);
}
