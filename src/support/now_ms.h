// Milliseconds on the monotonic clock, for the deadlines of the tools that start and watch the
// programs. (The programs' own clocks are platform/clock.h.)
#pragma once

#include <time.h>

#include <cstdint>

inline int64_t now_ms() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
