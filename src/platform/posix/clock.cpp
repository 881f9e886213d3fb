// Clocks and pauses on POSIX.
//
// Implements: platform/clock.h.
// Depends on: clock_gettime (the coarse monotonic clock), std::clock, and the terminal layer,
//   whose pause also redraws the screen after a stop or a resize.
// Cannot: time anything finer than the coarse clock's tick (a few milliseconds).
#include "platform/clock.h"

#include "platform/posix/terminal.h"

#include <time.h>

#include <ctime>

int64_t elapsed_ms() {
  // The coarse clock is read from memory without entering the kernel and, like a tick count,
  // advances in timer ticks: cheap enough to be read twice in every pass of a measured loop.
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t process_clock_ms() {
  return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

// A pause is also a moment to draw the terminal's screen again when a stop or a resize asked
// for it, so the pause belongs to the terminal layer.
void sleep_ms(int64_t ms) { terminal_pause(ms); }
