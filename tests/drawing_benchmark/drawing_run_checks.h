// What a whole run of drawing_benchmark shows on every edition, checked once for both whole-run
// tests: drawing_run_test.cpp (Linux, X11) and wine_drawing_run_test.cpp (Windows under Wine).
// Each of them keeps its own start, its own way of finding the window and what only its
// window system shows: the status bar during the pause (X11 paints it in its own grey, Wine
// draws the common controls unthemed), tests 1 and 4 on X11, the window's size and its Wine
// processes under Wine, the terminal's settings on Linux.
#pragma once

#include "pty_session.h"
// Xlib's macros (None, Bool, ...) would clash with the test framework's names: X comes last.
#include "x_test_support.h"

// Test 2 shows complete graphs from the backbuffer: some blue in every column of the view.
bool curve_across_the_width(const screen_grab& view);

// A grab of the 800 x 400 view during test 2 with the curve across it: a blue point in every
// 50th column between rows 20 and 380, and white for at least half of the view.
void expect_test_2_graph(const screen_grab& view);

// Rows 7 to 10 of the console after the drawing tests: "ok" in green, graphs per second ending
// in column 58 and values per second ending in column 72, which the fixed divisors tie to each
// other.
void expect_drawing_results(const pty_session& pty);
