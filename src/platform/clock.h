// Clocks and pauses.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock that advances in the system's timer ticks (a few ms),
// kept in 64 bits so it never wraps. Only differences between readings mean anything.
int64_t elapsed_ms();

// Processor time the process has used, in milliseconds (the C runtime's clock() at 1000 ticks
// a second).
int64_t process_clock_ms();

// Suspends the calling thread for ms milliseconds (resumes after a signal that did not end
// the process and sleeps the rest).
void sleep_ms(int64_t ms);
