// What a whole run of drawing_benchmark shows on every edition, checked once for both whole-run
// tests: drawing_run_test.cpp (Linux, X11) and wine_drawing_run_test.cpp (Windows under Wine).
// Each of them keeps its own start, its own way of finding the window and what only its
// window system shows: the status bar during the pause (X11 paints it in its own grey, Wine
// draws the common controls unthemed), tests 1 and 4 on X11, the window's size and its Wine
// processes under Wine, the terminal's settings on Linux.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "private_x_server.h"
#include "pty_session.h"
// Xlib's macros (None, Bool, ...) would clash with the test framework's names: X comes last.
#include "x_test_support.h"

constexpr int drawing_run_cols = 80;
constexpr int drawing_run_rows = 24;
// Generous: Wine starts slowly, the console tests take seconds, the drawing tests forty, more
// on a busy machine.
constexpr int drawing_run_ms = 400000;
constexpr int drawing_run_short_ms = 20000;
constexpr const char drawing_window_title[] = "Vantor 2D-Drawing-Test";
constexpr uint32_t drawing_white = colour_of(255, 255, 255);
constexpr uint32_t drawing_blue = colour_of(0, 0, 255);

// One whole run: a private X server for the window, the console in a pseudo-terminal of
// 80 x 24. Each edition starts its program and finds its window its own way.
class drawing_run_fixture : public ::testing::Test {
 protected:
  private_x_server server{1280, 1024};
  pty_session pty{drawing_run_cols, drawing_run_rows};
  x_looker* look = nullptr;
  Window win = 0;

  // Starts the program in pty with its window on server; false when it could not start.
  virtual bool start_program() = 0;
  // The program's window once the user can see it, 0 before.
  virtual Window shown_window() = 0;

  void SetUp() override;
  void TearDown() override;
  // Waits for the window to show and keeps it in win.
  void wait_for_window();
  // Test k's running marker on the console.
  void wait_for_drawing_test(int k);
  // What the close box does: the window manager's delete request.
  void send_close_request();
};

// Test 2 shows complete graphs from the backbuffer: some blue in every column of the view.
bool curve_across_the_width(const screen_grab& view);

// A grab of the 800 x 400 view during test 2 with the curve across it: a blue point in every
// 50th column between rows 20 and 380, and white for at least half of the view.
void expect_test_2_graph(const screen_grab& view);

// Rows 7 to 10 of the console after the drawing tests: "ok" in green, graphs per second ending
// in column 58 and values per second ending in column 72, which the fixed divisors tie to each
// other.
void expect_drawing_results(const pty_session& pty);
