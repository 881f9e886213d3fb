#include "own_run.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/console.h"
#include "platform/window.h"

namespace {

// Thrown by the finish's last result: it unwinds the sequencer so the next test can be chosen.
struct test_finished {};
std::chrono::steady_clock::time_point ours_start;
std::chrono::steady_clock::time_point ours_end;

}  // namespace

void console_locate(int, int) {}
void console_color(int, int) {}
void console_print(const char* utf8) {
  if (std::strcmp(utf8, "->") == 0) ours_start = std::chrono::steady_clock::now();
  const size_t n = std::strlen(utf8);
  if (n >= 4 && std::strcmp(utf8 + n - 4, " W/s") == 0) {
    ours_end = std::chrono::steady_clock::now();
    throw test_finished{};
  }
}
void end_program() {
  release_window_system();
  std::exit(0);
}

double ours_values_per_second(int k) {
  test_state = k;
  test_started = 0;
  try {
    run_drawing_tests();
  } catch (const test_finished&) {
  }
  return static_cast<double>(values_total) /
         std::chrono::duration<double>(ours_end - ours_start).count();
}
