// Milliseconds on the monotonic clock, for the deadlines of the tools that start and watch the
// programs, on Linux and Windows alike. (The programs' own clocks are platform/clock.h.)
#pragma once

#include <chrono>
#include <cstdint>

inline int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
