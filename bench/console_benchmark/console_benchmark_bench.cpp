// Runs console_benchmark's main with a silent console whose clock notes the exact moment of
// each reading, so the three workloads are timed as the program times them, and sets each
// beside a minimal loop written by hand: one load, one operation and one store per pass (ten
// 10-byte copies per pass for the text test). Prints program time / hand-written time.
//
// Usage: console_benchmark_bench [rounds]   (default 2; the best round of each counts)
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/console_services.h"

int console_benchmark_main();
extern int32_t zahl_1;
extern double zahl_2;
extern int32_t i;
extern char Text[10];

namespace {

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<int64_t> readings;

// ---- the hand-written loops, on variables of their own -----------------------------------

int32_t baseline_count = 0;
double baseline_sum = 0.0;
int32_t baseline_pass = 0;
char baseline_text[10];

#if defined(__x86_64__)
void baseline_1() {
  baseline_count = 0;
  asm volatile(
      "1:\n\t"
      "movl %[v], %%eax\n\t"
      "addl $1, %%eax\n\t"
      "movl %%eax, %[v]\n\t"
      "cmpl $1000000000, %%eax\n\t"
      "jle 1b\n\t"
      : [v] "+m"(baseline_count)
      :
      : "eax", "cc");
}

void baseline_2() {
  baseline_sum = 0.0;
  const double step = 0.001, limit = 1000000.0;
  asm volatile(
      "1:\n\t"
      "movsd %[v], %%xmm0\n\t"
      "addsd %[step], %%xmm0\n\t"
      "movsd %%xmm0, %[v]\n\t"
      "comisd %%xmm0, %[limit]\n\t"
      "jae 1b\n\t"
      : [v] "+m"(baseline_sum)
      : [step] "x"(step), [limit] "x"(limit)
      : "xmm0", "cc");
}

void baseline_3() {
  baseline_pass = 0;
  // The ten texts' first eight bytes in registers, the last two as immediates.
  const uint64_t a = 0x6161616161616161, b = 0x6262626262626262, c = 0x6363636363636363,
                 d = 0x6464646464646464, e = 0x6565656565656565, f = 0x6666666666666666,
                 g = 0x6767676767676767, h = 0x6868686868686868, k = 0x6969696969696969,
                 n = 0x3837363534333231;
  asm volatile(
      "1:\n\t"
      "movq %[a], 0(%[t])\n\t movw $0x61, 8(%[t])\n\t"
      "movq %[b], 0(%[t])\n\t movw $0x62, 8(%[t])\n\t"
      "movq %[c], 0(%[t])\n\t movw $0x63, 8(%[t])\n\t"
      "movq %[d], 0(%[t])\n\t movw $0x64, 8(%[t])\n\t"
      "movq %[e], 0(%[t])\n\t movw $0x65, 8(%[t])\n\t"
      "movq %[f], 0(%[t])\n\t movw $0x66, 8(%[t])\n\t"
      "movq %[g], 0(%[t])\n\t movw $0x67, 8(%[t])\n\t"
      "movq %[h], 0(%[t])\n\t movw $0x68, 8(%[t])\n\t"
      "movq %[k], 0(%[t])\n\t movw $0x69, 8(%[t])\n\t"
      "movq %[n], 0(%[t])\n\t movw $0x39, 8(%[t])\n\t"
      "movl %[p], %%eax\n\t"
      "addl $1, %%eax\n\t"
      "movl %%eax, %[p]\n\t"
      "cmpl $10000000, %%eax\n\t"
      "jle 1b\n\t"
      : [p] "+m"(baseline_pass), "=m"(baseline_text)
      : [t] "r"(baseline_text), [a] "r"(a), [b] "r"(b), [c] "r"(c), [d] "r"(d), [e] "r"(e),
        [f] "r"(f), [g] "r"(g), [h] "r"(h), [k] "r"(k), [n] "r"(n)
      : "eax", "cc");
}
#else
// Elsewhere the same loops in C++, each value forced through memory once per pass.
template <typename T>
inline void in_memory(T& v) {
  asm volatile("" : "+m"(v));
}
void baseline_1() {
  baseline_count = 0;
  in_memory(baseline_count);
  while (baseline_count <= 1000000000) {
    baseline_count = baseline_count + 1;
    in_memory(baseline_count);
  }
}
void baseline_2() {
  baseline_sum = 0.0;
  in_memory(baseline_sum);
  while (baseline_sum <= 1000000.0) {
    baseline_sum = baseline_sum + 0.001;
    in_memory(baseline_sum);
  }
}
void baseline_3() {
  static const char texts[10][10] = {"aaaaaaaaa", "bbbbbbbbb", "ccccccccc", "ddddddddd",
                                     "eeeeeeeee", "fffffffff", "ggggggggg", "hhhhhhhhh",
                                     "iiiiiiiii", "123456789"};
  baseline_pass = 0;
  in_memory(baseline_pass);
  while (baseline_pass <= 10000000) {
    for (const auto& t : texts) {
      __builtin_memcpy(baseline_text, t, 10);
      in_memory(baseline_text);
    }
    baseline_pass = baseline_pass + 1;
    in_memory(baseline_pass);
  }
}
#endif

int64_t timed(void (*f)()) {
  int64_t start = now_ns();
  f();
  return now_ns() - start;
}

}  // namespace

// ---- a console that shows nothing -------------------------------------------------------

console_handle console_std_output() { return 1; }
bool console_read_cursor(console_handle, console_coord*) { return false; }
void console_set_cursor(console_handle, console_coord) {}
void console_set_cursor_info(console_handle, uint32_t, bool) {}
void console_set_text_attribute(console_handle, uint16_t) {}
void console_sleep(int) {}
void console_printf(const char*, ...) {}
void console_mode(int, int) {}
int console_wait_key() { return 0; }
int64_t console_clock_ms() {
  int64_t t = now_ns();
  readings.push_back(t);
  return t / 1000000;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  if (rounds < 1) rounds = 1;
  const char* names[3] = {"test 1: int32 count to 1000000001",
                          "test 2: double count by 0.001 to 1000000",
                          "test 3: ten 10-byte copies x 10000001"};
  void (*baselines[3])() = {baseline_1, baseline_2, baseline_3};
  int64_t best_program[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
  int64_t best_baseline[3] = {INT64_MAX, INT64_MAX, INT64_MAX};

  for (int r = 0; r < rounds; ++r) {
    // The program's variables start over as at process start.
    zahl_1 = 0;
    zahl_2 = 0.0;
    readings.clear();
    console_benchmark_main();
    if (readings.size() != 6 || zahl_1 != 1000000001 || i != 10000001) {
      std::fprintf(stderr, "the program's run did not go as expected\n");
      return 1;
    }
    for (int t = 0; t < 3; ++t) {
      int64_t p = readings[2 * t + 1] - readings[2 * t];
      if (p < best_program[t]) best_program[t] = p;
      int64_t b = timed(baselines[t]);
      if (b < best_baseline[t]) best_baseline[t] = b;
    }
  }
  if (baseline_count != zahl_1 || baseline_sum != zahl_2 || baseline_pass != i) {
    std::fprintf(stderr, "the hand-written loops did not make the same passes\n");
    return 1;
  }

  std::printf("%-42s %12s %12s %8s\n", "workload (best of rounds)", "program ms", "by hand ms",
              "ratio");
  for (int t = 0; t < 3; ++t)
    std::printf("%-42s %12.1f %12.1f %8.3f\n", names[t], best_program[t] / 1e6,
                best_baseline[t] / 1e6, double(best_program[t]) / double(best_baseline[t]));
  std::printf("target: every ratio at most 1.10\n");
  return 0;
}
