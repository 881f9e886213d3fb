// Clocks and pauses on Windows.
//
// Implements: platform/clock.h (also the process clock of console_benchmark's services).
// Depends on: the tick count, std::clock, winmm (the timer resolution around a pause).
// Cannot: time anything finer than the timer tick (about 15.6 ms unless another program
//   raised the resolution).
#include "platform/clock.h"

#include <windows.h>
#include <timeapi.h>

#include <ctime>

int64_t elapsed_ms() {
  // The 64-bit tick count: the same timer-tick steps as the 32-bit one, without its wrap
  // after 49.7 days of uptime.
  return static_cast<int64_t>(GetTickCount64());
}

int64_t process_clock_ms() {
  return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

void sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  // The default timer resolution (about 15.6 ms) would stretch short pauses; it is raised for
  // the pause only, as it costs power system-wide.
  timeBeginPeriod(1);
  while (ms > 0) {
    DWORD part = ms > 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<DWORD>(ms);
    Sleep(part);
    ms -= part;
  }
  timeEndPeriod(1);
}
