// Program-wide state and procedures of drawing_benchmark. Every variable lives from start to
// end; the main sequence gives each its start value.
#pragma once

#include <cstdint>
#include <string>

struct window;
struct image;

// Console tests (main sequence).
extern int64_t int_count;
extern double float_count;
extern std::u16string text_value;
extern int64_t string_round;
extern int64_t start_ms;
extern int64_t int_test_ms;
extern int64_t float_test_ms;
extern int64_t string_test_ms;

// Benchmark window and its surfaces.
extern window* benchmark_window;
extern image* backbuffer;

// Sine graph.
extern double graph_x;
extern double graph_y;
extern double graph_y_prev;
extern double graph_angle;

// Drawing test sequencer.
extern int64_t test_state;
extern int64_t test_started;
extern int64_t values_total;
extern int64_t values_this_second;
extern int64_t test_start_ms;
extern int64_t second_start_ms;
extern int64_t wps_result[4];
extern int64_t fps_result[4];

// The benchmark window's status bar on w: four fields of 350, 100, 150 and 200 pixels with
// their first texts ("starte Tests...", an empty progress bar, "0 Werte/sek", "0 FPS"). False
// when the status bar cannot be made.
bool create_benchmark_status_bar(window* w);

// Opens the benchmark window with its status bar, backbuffer and view, presents the white
// backbuffer, leaves drawing begun on it and pauses 2000 ms. False when no window can be
// opened; then nothing else has happened.
bool open_benchmark_window();

// stop_drawing, set_image_view(backbuffer), start_drawing(backbuffer).
void present_backbuffer();

// Plots the next value of the sine graph of variant 1..4 on the current drawing target.
void plot_next_value(int variant);

// The plain decimal digits of value: no sign, no leading zeros, no separators; "0" for zero.
inline std::string number_text(uint64_t value) {
  char digits[21];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

// Runs the four drawing tests and closes the window; never returns if the window is closed.
void run_drawing_tests();
