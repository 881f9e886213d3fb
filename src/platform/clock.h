// Clocks and pauses.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock that advances in the system's timer ticks (a few ms),
// kept in 64 bits so it never wraps. Only differences between readings mean anything.
int64_t elapsed_ms();

// Processor time in milliseconds, from the C runtime's clock() at 1000 ticks a second. On
// Linux that is the processor time the process has used; on Windows the runtime's clock()
// counts the time since the process started instead, so a pause counts there too.
int64_t process_clock_ms();

// Suspends the calling thread for ms milliseconds (on Linux it resumes after a signal that did
// not end the process and sleeps the rest; on Windows the system timer's resolution is raised
// to 1 ms for the pause).
void sleep_ms(int64_t ms);
