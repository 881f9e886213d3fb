// Whether the Windows edition runs under Wine. Wine is where the tests run, not where the
// figures are made: a step that only Wine needs is taken only there, so that on Windows the
// measured path holds the program's own work alone.
//
// Implements: the backend's own question; wine.cpp answers it.
// Depends on: ntdll.dll's exports.
// Cannot: tell one Wine version from another.
#pragma once

// True under Wine. Found out on the first call (Wine's ntdll exports wine_get_version,
// Windows' does not) and kept for the rest of the run.
bool running_under_wine();

// For the tests of the layer: take Windows' path (false) or Wine's (true) from now on,
// whatever the system is, to show under Wine what the program does on Windows.
void assume_wine_for_tests(bool wine);
