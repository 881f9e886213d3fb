// The console both Windows consoles may share with whoever started the program (a shell, or
// Wine's console of a terminal): how it was found, and the give-back however the run ends.
//
// Implements: the give-back behind platform/console.h and platform/console_services.h, and the
//   first look at the console input that Wine needs.
// Depends on: the console API, console_text.h (the cursor below the results), wine.h.
// Cannot: give anything back when the process is ended from outside (TerminateProcess, the
//   task manager): no code of the program runs then.
#pragma once

#include <windows.h>

#include <mutex>

struct kept_console {
  HANDLE out = INVALID_HANDLE_VALUE;
  // The input whose mode is given back; INVALID_HANDLE_VALUE when the console's user puts the
  // input mode back itself.
  HANDLE in = INVALID_HANDLE_VALUE;
  // True when the console outlives the program, so that there is something to give back.
  bool stays = false;

  // All console calls, and the give-back that ends them: it may run on the system's thread.
  std::mutex lock;
  bool given_back = false;
  int lowest_row = -1;  // the lowest row that received text

  // The console as it was found.
  CONSOLE_CURSOR_INFO found_cursor{};
  WORD found_attributes = 7;
  DWORD found_mode = 0;
  DWORD found_input_mode = 0;
};

// Takes out and in as the console's handles and notes how they are now. True when out is a
// console screen whose colours and cursor could be read; otherwise nothing is noted.
bool keep_console(kept_console* console, HANDLE out, HANDLE in);

// Gives a console that stays back: its modes, colours and cursor as found, and the cursor on
// the row below the lowest row written. Once only; the caller holds console->lock. From then
// on the console is the starter's again, and nothing more is written to it.
void give_back_locked(kept_console* console);

// Gives console back when the system reports Ctrl+C, Ctrl+Break, a closed console, log-off or
// shut-down. A closed console ends the process at once, with the status the system gives such
// a program: the handler runs on a thread of the system's, and the runtime's exit steps could
// wait for a lock the main thread holds. The other events end it by the system's own handling.
void give_back_on_console_events(kept_console* console);

// A first look at the input queue of the console input in (nothing when in is no console).
// Under Wine the console takes its terminal's keys raw only from then on; before, the terminal
// itself would echo keys typed during the tests. Windows needs no such look.
void first_look_at_input(HANDLE in);
