// How close the three console tests of drawing_benchmark come to the least work they stand
// for: each workload is run as the program runs it, and beside it a minimal loop doing the same
// memory work (for the text test, the same ten assignments in a plain loop), in the same run. Prints the ratios (workload time / baseline time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "drawing_benchmark/console_tests.h"
#include "drawing_benchmark/drawing_benchmark.h"

namespace {

constexpr int ROUNDS = 3;
constexpr int64_t INT_PASSES = 1000000001;
constexpr int64_t FLOAT_PASSES = 999999982;
constexpr int64_t STRING_PASSES = 10000001;

volatile int64_t baseline_int;
volatile double baseline_double;
std::u16string baseline_text;

double seconds_of(void (*work)()) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Load, add, store: one pass of a counter kept in memory, the loop counter in a register.
void minimal_int_loop() {
  baseline_int = 0;
  for (int64_t i = 0; i < INT_PASSES; ++i) baseline_int = baseline_int + 1;
}

void minimal_double_loop() {
  baseline_double = 0.0;
  for (int64_t i = 0; i < FLOAT_PASSES; ++i) baseline_double = baseline_double + 0.001;
}

// The same ten assignments written as any program would, with nothing around them.
void plain_assignments() {
  for (int64_t i = 0; i < STRING_PASSES; ++i) {
    baseline_text = u"aaaaaaaaa";
    baseline_text = u"bbbbbbbbb";
    baseline_text = u"ccccccccc";
    baseline_text = u"ddddddddd";
    baseline_text = u"eeeeeeeee";
    baseline_text = u"fffffffff";
    baseline_text = u"ggggggggg";
    baseline_text = u"hhhhhhhhh";
    baseline_text = u"iiiiiiiii";
    baseline_text = u"123456789";
  }
}

void int_workload() {
  int_count = 0;
  run_int_test();
}

void float_workload() {
  float_count = 0.0;
  run_float_test();
}

struct comparison {
  const char* name;
  void (*workload)();
  void (*baseline)();
  double limit;  // the ratio the workload should stay under
  double best_workload = 1e300;
  double best_baseline = 1e300;
};

}  // namespace

int main() {
  set_start_values();
  comparison comparisons[] = {
      {"test 1, integer loop vs load-add-store loop", int_workload, minimal_int_loop, 1.10},
      {"test 2, double loop vs load-add-store loop", float_workload, minimal_double_loop, 1.10},
      {"test 3, ten assignments vs a plain loop of them", run_string_test, plain_assignments,
       1.05},
  };

  // Alternate the two sides and keep the best of each, so that a busy moment of the machine
  // does not land on one side only.
  for (int round = 0; round < ROUNDS; ++round) {
    for (comparison& c : comparisons) {
      c.best_workload = std::min(c.best_workload, seconds_of(c.workload));
      c.best_baseline = std::min(c.best_baseline, seconds_of(c.baseline));
    }
  }

  bool folded = false;
  for (const comparison& c : comparisons) {
    double ratio = c.best_workload / c.best_baseline;
    std::printf("%-55s ratio %.3f (target <= %.2f: %s)  workload %.3f s, baseline %.3f s\n",
                c.name, ratio, c.limit, ratio <= c.limit ? "met" : "missed", c.best_workload,
                c.best_baseline);
    // Far below the baseline means the build shortened the workload's loop.
    if (ratio < 0.5) {
      std::printf("  the workload ran in under half the baseline time: loop folded?\n");
      folded = true;
    }
  }
  std::printf("end values: int_count %lld, float_count %.10f, string_round %lld\n",
              static_cast<long long>(int_count), float_count,
              static_cast<long long>(string_round));
  return folded ? 1 : 0;
}
