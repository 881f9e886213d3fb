// How a shared console was found, and its give-back, for both Windows consoles.
//
// Implements: console_give_back.h.
// Depends on: the console API, console_text.h, wine.h.
// Cannot: watch more than one console per process: the system's handler has no argument, so
//   it gives back the console handed to give_back_on_console_events last.
#include "console_give_back.h"

#include "console_text.h"
#include "wine.h"

namespace {

kept_console* watched = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  // Runs on a thread of the system's while the main thread goes on printing, timing or
  // drawing. Only the give-back is done here: it takes the console's lock, which the main
  // thread holds only for a moment. Nothing else is released: freeing memory while the main
  // thread may hold the heap's lock could wait until the system's close time-out, and the
  // system reclaims all of it with the process.
  {
    std::lock_guard<std::mutex> guard(watched->lock);
    give_back_locked(watched);
  }
  if (event == CTRL_CLOSE_EVENT) {
    // Without the exit steps of the runtime and the libraries, which could wait for a lock
    // the main thread holds.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
  // Ctrl+C, Ctrl+Break, log-off, shut-down: the system ends the process at once.
  return FALSE;
}

}  // namespace

bool keep_console(kept_console* console, HANDLE out, HANDLE in) {
  console->out = out;
  console->in = in;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!console_text_is_console(out) || !GetConsoleScreenBufferInfo(out, &info) ||
      !GetConsoleCursorInfo(out, &console->found_cursor))
    return false;
  console->found_attributes = info.wAttributes;
  GetConsoleMode(out, &console->found_mode);
  if (in != INVALID_HANDLE_VALUE) GetConsoleMode(in, &console->found_input_mode);
  return true;
}

void give_back_locked(kept_console* console) {
  if (console->given_back) return;
  console->given_back = true;
  if (!console->stays) return;
  SetConsoleMode(console->out, console->found_mode);
  if (console->in != INVALID_HANDLE_VALUE) SetConsoleMode(console->in, console->found_input_mode);
  SetConsoleTextAttribute(console->out, console->found_attributes);
  SetConsoleCursorInfo(console->out, &console->found_cursor);
  console_text_cursor_below(console->out, console->lowest_row);
}

void give_back_on_console_events(kept_console* console) {
  watched = console;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void first_look_at_input(HANDLE in) {
  DWORD mode = 0;
  if (running_under_wine() && GetConsoleMode(in, &mode)) WaitForSingleObject(in, 0);
}
