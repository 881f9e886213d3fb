// The four ten-second drawing tests: counting, the live status bar, and the results on the
// console. The loop never waits; each pass plots at most one value and polls at most one
// window event.
#include <cstdint>
#include <string>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/window.h"

int64_t test_state = 0;
int64_t test_started = 0;
int64_t values_total = 0;
int64_t values_this_second = 0;
int64_t test_start_ms = 0;
int64_t second_start_ms = 0;
int64_t wps_result[4] = {};
int64_t fps_result[4] = {};

namespace {

struct drawing_test {
  const char* title;
  int64_t per_second_divisor;  // values in one graph, for the live graphs per second
  int64_t final_divisor;       // the same over the fixed ten seconds
  int64_t next_state;
};

// A graph is 800 values, or 8000 where x advances by 0.1.
const drawing_test drawing_tests[4] = {
    {"Test 1: direkt in die GUI zeichnen (10 sek)", 800, 8000, 2},
    {"Test 2: in den Backbuffer zeichnen (10 sek)", 800, 8000, 3},
    {"Test 3: in den Backbuffer zeichnen; skaliert mit Faktor 10", 8000, 80000, 4},
    {"Test 4: mit Backbuffer, Sinus mit Rauschen", 800, 8000, 0},
};

constexpr uint32_t white = rgb(255, 255, 255);
constexpr int light_green = 10;
constexpr int yellow = 14;
constexpr int black = 0;

void enter_test(int64_t k, const drawing_test& t) {
  const int row = static_cast<int>(6 + k);

  // Ends whatever drawing the previous test (or the window set-up) left begun.
  present_backbuffer();

  console_locate(2, row);
  console_color(light_green, black);
  console_print("->");

  // Cleared now, shown at the next present.
  draw_box(0, 0, 800, 400, white);
  if (k == 1) {
    stop_drawing();
    start_drawing(benchmark_window);
  }

  set_status_text(0, t.title);
  set_status_progress(1, 0);
  set_status_text(2, "0 Werte/sek");
  set_status_text(3, "0 FPS");

  test_started = 1;
  values_this_second = 0;
  values_total = 0;

  test_start_ms = elapsed_ms();
  second_start_ms = elapsed_ms();
}

void show_figures(int64_t values_per_second, int64_t graphs_per_second) {
  const std::string wps = number_text(static_cast<uint64_t>(values_per_second)) + " Werte/sek";
  set_status_text(2, wps.c_str());
  const std::string fps = number_text(static_cast<uint64_t>(graphs_per_second)) + " FPS";
  set_status_text(3, fps.c_str());
}

void refresh_second(const drawing_test& t) {
  set_status_progress(1, (elapsed_ms() - test_start_ms) / 100);
  show_figures(values_this_second, values_this_second / t.per_second_divisor);
  // Taken after the status bar is written, so its cost falls outside the next window.
  second_start_ms = elapsed_ms();
  values_this_second = 0;
}

// The digits end in the column before end_column, the unit follows from there.
void print_result(int64_t value, int end_column, const char* unit, int row) {
  const std::string digits = number_text(static_cast<uint64_t>(value));
  console_locate(end_column - static_cast<int>(digits.size()), row);
  console_color(yellow, black);
  console_print((digits + unit).c_str());
}

void finish_test(int64_t k, const drawing_test& t) {
  const int row = static_cast<int>(6 + k);

  set_status_progress(1, (elapsed_ms() - test_start_ms) / 100);
  // Fixed ten seconds and fixed graph sizes, not the measured time or completed graphs.
  show_figures(values_total / 10, values_total / t.final_divisor);
  wps_result[k - 1] = values_total / 10;
  fps_result[k - 1] = values_total / t.final_divisor;

  console_locate(2, row);
  console_color(light_green, black);
  console_print("ok");
  print_result(fps_result[k - 1], 59, " FPS", row);
  print_result(wps_result[k - 1], 73, " W/s", row);

  test_state = t.next_state;
  test_started = 0;
}

}  // namespace

void run_drawing_tests() {
  for (;;) {
    const int64_t k = test_state;
    if (k >= 1 && k <= 4) {
      const drawing_test& t = drawing_tests[k - 1];
      if (test_started == 0) enter_test(k, t);

      if (elapsed_ms() - second_start_ms < 1000) {
        values_this_second = values_this_second + 1;
      } else {
        refresh_second(t);
      }

      if (elapsed_ms() - test_start_ms < 10000) {
        values_total = values_total + 1;
        plot_next_value(static_cast<int>(k));
      } else {
        finish_test(k, t);
      }
    }

    if (test_state == 0) {
      // Drawing stays begun on the backbuffer; closing the window is all that is left.
      close_window(benchmark_window);
      return;
    }
    if (poll_window_event() == WINDOW_EVENT_CLOSE) end_program();
  }
}
