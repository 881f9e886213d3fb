// A process started again where Wine failed to make it. Under Wine a new process now and then
// dies in its own start-up, before any of its code has run: Wine says "failed to map the shared
// user data" (an address-space clash of the process being made), about once in 10,000 starts
// on a loaded machine, and CreateProcessW fails with ERROR_INTERNAL_ERROR. Nothing of it has
// run, so the start is tried again, twice at most, under Wine only; on Windows a start is tried
// once. Used by the console session (starting the screen reader) and the screen reader
// (starting the program).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/wine.h"

// How many times a start is tried, and how often a missing console is made again.
inline int start_tries() { return running_under_wine() ? 3 : 1; }

// Calls create (one CreateProcessW, true when it started the process) until it starts the
// process, fails in another way, or has been tried start_tries() times; adds
// " retried CreateProcessW CODE" to *retried for each failed try that is tried again. The last
// error is that of the last try.
template <class Create>
bool start_process(Create create, std::string* retried) {
  for (int i = 1;; ++i) {
    if (create()) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || i >= start_tries()) return false;
    *retried += " retried CreateProcessW " + std::to_string(error);
  }
}
