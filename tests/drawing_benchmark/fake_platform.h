// A recording stand-in for the window, console, clock and random operations of
// drawing_benchmark. Every call lands in one log, in the order the program made it, so a test
// can check both what was drawn or printed and the order of it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fake {

enum class op {
  open_window,
  close_window,
  poll,
  create_status_bar,
  add_status_field,
  status_text,
  status_progress,
  create_image,
  create_image_view,
  set_image_view,
  start_drawing_image,
  start_drawing_window,
  stop_drawing,
  draw_box,
  draw_line,
  delay,
  elapsed_ms,
  random_int,
  locate,
  color,
  print,
  end_program,
};

// a..e are the integer arguments in order (image and window arguments as their ids, 0 for
// none); a result (elapsed_ms, random_int, poll) is kept in `result`.
struct call {
  op what = op::open_window;
  int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
  std::string text;
  int64_t result = 0;
};

bool operator==(const call& x, const call& y);
std::ostream& operator<<(std::ostream& os, const call& c);

// Shorthands for expected calls.
call stop_drawing();
call set_image_view(int64_t image_id);
call start_drawing_image(int64_t image_id);
call start_drawing_window(int64_t window_id);
call draw_box(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour);
call draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour);
call status_text(int64_t field, const std::string& text);
call status_progress(int64_t field, int64_t value);
call locate(int64_t col, int64_t row);
call color(int64_t fg, int64_t bg);
call print(const std::string& text);
call elapsed(int64_t reading);
call random(int64_t low, int64_t high, int64_t value);
call poll(int64_t code);
call close_window(int64_t window_id);

// Thrown by end_program, so a test gets control back where the program would have ended.
struct program_ended {};

// Thrown by poll_window_event once a run has gone on far longer than any test needs, so that
// a loop that never ends fails its test instead of hanging it.
struct runaway {};
constexpr int64_t max_polls = 200000;

// The log; with `quiet` set, draw_line, elapsed_ms, random_int and poll are only counted, which keeps
// runs of hundreds of thousands of passes small.
extern std::vector<call> log;
extern bool quiet;
extern int64_t polls;       // poll_window_event calls so far
extern int64_t lines;       // draw_line calls so far
extern int64_t readings;    // elapsed_ms calls so far

// elapsed_ms returns the front of `clock_readings` while there is one, else clock_fn().
extern std::deque<int64_t> clock_readings;
extern std::function<int64_t()> clock_fn;

// poll_window_event returns poll_fn() (0 when unset); poll_fn may also throw to stop a run.
extern std::function<int()> poll_fn;

// random_int returns the front of `random_values` while there is one, else its low bound.
extern std::deque<int> random_values;

// Everything back to a fresh start: empty log, counters 0, clock at 0, no scripted values.
void reset();

// The calls of one kind, in order.
std::vector<call> only(op what);

}  // namespace fake
