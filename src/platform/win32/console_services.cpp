// console_benchmark's console services on the Windows console: the standard output console for
// the screen, standard input for the final key.
//
// The console usually belongs to the shell the program was started from. What the program
// changes there (colours, the hidden cursor) is given back however the run ends: at exit, on
// Ctrl+C or Ctrl+Break, and when the console window is closed. The results stay on the screen
// and the cursor goes to the row below the lowest row written, where the shell's prompt goes on.
//
// Implements: platform/console_services.h.
// Depends on: the console API, console_text.h and console_give_back.h (what both consoles
//   share), the clocks (platform/clock.h).
// Cannot: size, colour or place anything when standard output is no console (a file or a
//   pipe); then only the texts are written, in layout order, as UTF-8.
#include "platform/console_services.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "console_give_back.h"
#include "console_text.h"
#include "platform/formatted_text.h"
#include "platform/clock.h"

namespace {

// The standard output console. It stays after the program when it is a console (it is the
// starter's); its input mode is put back by the key wait itself, or by the give-back when
// Ctrl+C ends the wait.
struct services_state : kept_console {
  std::once_flag attached;
};

services_state console;

HANDLE output() { return reinterpret_cast<HANDLE>(console_std_output()); }

void give_back() {
  std::lock_guard<std::mutex> guard(console.lock);
  give_back_locked(&console);
}

void attach() {
  std::call_once(console.attached, [] {
    console.stays = keep_console(&console, GetStdHandle(STD_OUTPUT_HANDLE), INVALID_HANDLE_VALUE);
    first_look_at_input(GetStdHandle(STD_INPUT_HANDLE));
    if (!console.stays) return;
    std::atexit(give_back);
    give_back_on_console_events(&console);
  });
}

bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

console_handle console_std_output() {
  attach();
  return reinterpret_cast<console_handle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool console_read_cursor(console_handle out, console_coord* pos) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(out), &info)) return false;
  pos->x = info.dwCursorPosition.X;
  pos->y = info.dwCursorPosition.Y;
  return true;
}

void console_set_cursor(console_handle out, console_coord pos) {
  std::lock_guard<std::mutex> guard(console.lock);
  if (console.given_back) return;
  SetConsoleCursorPosition(reinterpret_cast<HANDLE>(out), COORD{pos.x, pos.y});
}

void console_set_cursor_info(console_handle out, uint32_t size, bool visible) {
  std::lock_guard<std::mutex> guard(console.lock);
  if (console.given_back) return;
  CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size), visible ? TRUE : FALSE};
  SetConsoleCursorInfo(reinterpret_cast<HANDLE>(out), &info);
}

void console_set_text_attribute(console_handle out, uint16_t attribute) {
  std::lock_guard<std::mutex> guard(console.lock);
  if (console.given_back) return;
  SetConsoleTextAttribute(reinterpret_cast<HANDLE>(out), attribute);
}

void console_sleep(int ms) { Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

void console_printf(const char* format, ...) {
  attach();
  va_list args;
  va_start(args, format);
  formatted_text text(format, args);
  va_end(args);
  if (text.length() <= 0) return;

  std::lock_guard<std::mutex> guard(console.lock);
  // After the give-back on Ctrl+C the shell owns the console again; the process is ending.
  if (console.given_back && console.stays) return;
  console_text_write(console.out, text.data(), static_cast<size_t>(text.length()));
  if (console.stays) console.lowest_row = console_text_lowest_row(console.out, console.lowest_row);
}

void console_mode(int cols, int rows) {
  attach();
  std::lock_guard<std::mutex> guard(console.lock);
  HANDLE out = output();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  // The window must lie inside the buffer at every step: shrink the window to what both sizes
  // allow, size the buffer, then open the window over the whole buffer.
  SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  SMALL_RECT fits{0, 0, static_cast<SHORT>((width < cols ? width : cols) - 1),
                  static_cast<SHORT>((height < rows ? height : rows) - 1)};
  SetConsoleWindowInfo(out, TRUE, &fits);
  SetConsoleScreenBufferSize(out, COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
  SMALL_RECT whole{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(out, TRUE, &whole);

  // A freshly sized console is empty, in the colours it had, with the cursor at the top left.
  console_text_clear(out);
  console.lowest_row = -1;
}

namespace {

void wait_for_key() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) {
    // No console to read keys from: one byte of whatever standard input is, and at its end
    // (or with none at all) the wait is over at once.
    char byte = 0;
    DWORD got = 0;
    ReadFile(in, &byte, 1, &got, nullptr);
    return;
  }
  {
    // Ctrl+C during the wait ends the process through the give-back, which then puts the
    // input mode back as well.
    std::lock_guard<std::mutex> guard(console.lock);
    console.in = in;
    console.found_input_mode = mode;
  }
  // Key events one by one and unechoed; Ctrl+C still ends the process.
  SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                         ENABLE_PROCESSED_INPUT);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    // Shift, Ctrl and the like alone are no key press of their own.
    if (is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) continue;
    break;
  }
  std::lock_guard<std::mutex> guard(console.lock);
  SetConsoleMode(in, mode);
  console.in = INVALID_HANDLE_VALUE;
}

}  // namespace

int console_wait_key() {
  attach();
  wait_for_key();
  if (DWORD error = console_text_output_error()) {
    // The run is over, but its results never reached the user: that is no success.
    console_text_report_error(GetStdHandle(STD_ERROR_HANDLE), "console_benchmark", error);
    return 1;
  }
  return 0;
}

int64_t console_clock_ms() { return process_clock_ms(); }
