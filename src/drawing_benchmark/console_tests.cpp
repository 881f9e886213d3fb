// The three console tests of drawing_benchmark: the program-wide variables they work on, their
// workloads and the placing of their results. Apart from main, so that the tests and the bench
// run the same workloads without the program's own main sequence.
#include "drawing_benchmark/console_tests.h"

#include <string>

#include "drawing_benchmark/drawing_benchmark.h"

int64_t int_count;
double float_count;
std::u16string text_value;
int64_t string_round;
int64_t start_ms;
int64_t int_test_ms;
int64_t float_test_ms;
int64_t string_test_ms;

namespace {

// Makes the compiler treat x as read and written in memory at this point, so that every pass
// of a measured loop loads, operates on and stores the program-wide variable.
template <typename T>
inline void keep_in_memory(T& x) {
  asm volatile("" : "+m"(x));
}

}  // namespace

void set_start_values() {
  int_count = 0;
  float_count = 0.0;
  text_value = u"aaaaaaaaa";
  string_round = 0;
  start_ms = 0;
  int_test_ms = 0;
  float_test_ms = 0;
  string_test_ms = 0;

  benchmark_window = nullptr;
  backbuffer = nullptr;

  graph_x = 0.0;
  graph_y = 0.0;
  graph_y_prev = 0.0;
  graph_angle = 0.0;

  test_state = 1;
  test_started = 0;
  values_total = 0;
  values_this_second = 0;
  test_start_ms = 0;
  second_start_ms = 0;
  for (int i = 0; i < 4; ++i) {
    wps_result[i] = 0;
    fps_result[i] = 0;
  }
}

void run_int_test() {
  while (int_count <= 1000000000) {
    ++int_count;
    keep_in_memory(int_count);
  }
}

void run_float_test() {
  while (float_count <= 1000000.0) {
    float_count += 0.001;
    keep_in_memory(float_count);
  }
}

// Ten ordinary assignments a pass. The barrier after each one makes the compiler treat
// text_value as read and changed there, so no assignment is merged into the next one or left out.
void run_string_test() {
  string_round = 0;
  while (string_round <= 10000000) {
    text_value = u"aaaaaaaaa";
    keep_in_memory(text_value);
    text_value = u"bbbbbbbbb";
    keep_in_memory(text_value);
    text_value = u"ccccccccc";
    keep_in_memory(text_value);
    text_value = u"ddddddddd";
    keep_in_memory(text_value);
    text_value = u"eeeeeeeee";
    keep_in_memory(text_value);
    text_value = u"fffffffff";
    keep_in_memory(text_value);
    text_value = u"ggggggggg";
    keep_in_memory(text_value);
    text_value = u"hhhhhhhhh";
    keep_in_memory(text_value);
    text_value = u"iiiiiiiii";
    keep_in_memory(text_value);
    text_value = u"123456789";
    keep_in_memory(text_value);
    ++string_round;
    keep_in_memory(string_round);
  }
}

int duration_column(int64_t duration_ms) {
  return 74 - static_cast<int>(number_text(static_cast<uint64_t>(duration_ms)).size());
}
