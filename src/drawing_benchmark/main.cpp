// drawing_benchmark's main sequence: the console screen, the three console tests, the hand-over
// to the drawing tests and the closing prompt.
#include <cstddef>
#include <string>

#include "drawing_benchmark/console_tests.h"
#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/window.h"

int64_t int_count;
double float_count;
std::u16string text_value;
int64_t string_round;
int64_t start_ms;
int64_t int_test_ms;
int64_t float_test_ms;
int64_t string_test_ms;

namespace {

struct layout_text {
  int col;
  int row;
  const char* text;
};

// The result screen, printed once in this order before the first test.
const layout_text layout[] = {
    {0, 0, "Performance-Test: Programmiersprache Vantor"},
    {0, 1, "------------------------------------------------------------"},
    {0, 4, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen"},
    {65, 4, "[           ]"},
    {0, 5, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochzählen"},
    {65, 5, "[           ]"},
    {0, 6, "[    ]   Test 3: Stringinhalt 100.000.000 mal ändern"},
    {65, 6, "[           ]"},
    {0, 7, "[    ]   Grafik 1: direkt in die GUI zeichnen"},
    {54, 7, "[        ] [           ]"},
    {0, 8, "[    ]   Grafik 2: in Backbuffer zeichnen"},
    {54, 8, "[        ] [           ]"},
    {0, 9, "[    ]   Grafik 3: in Backbuffer zeichnen (skaliert)"},
    {54, 9, "[        ] [           ]"},
    {0, 10, "[    ]   Grafik 4: in Backbuffer zeichnen (Rauschen)"},
    {54, 10, "[        ] [           ]"},
    {0, 16, "zu Test 2: die Schrittweite ist 0,001"},
    {0, 17, "FPS:       Darstellungen des kompletten Graphen pro Sekunde"},
    {0, 18, "W/s:       Werte die pro Sekunde geplottet werden"},
};

// Makes the compiler treat x as read and written in memory at this point, so that every pass
// of a measured loop loads, operates on and stores the program-wide variable.
template <typename T>
inline void keep_in_memory(T& x) {
  asm volatile("" : "+m"(x));
}

// One copying assignment of test 3: count the literal's characters, re-size text_value's own
// storage to that many (it grows, re-allocating, only when the capacity is too small), then
// copy the characters and the terminator. The literal's address is hidden from the compiler so
// that the counting happens when the program runs, and the barrier on the copied characters
// keeps ten assignments in a row from being merged into the last one. The library's operator=
// takes the same steps through its general replace code (which also allows for a source inside
// the target, as a literal never is); ten of it in a pass ran about 30% slower per assignment
// than a single plain assignment in a loop.
inline void assign_text(const char16_t* literal) {
  asm volatile("" : "+r"(literal));
  std::size_t length = std::char_traits<char16_t>::length(literal);
  text_value.resize(length);
  std::char_traits<char16_t>::copy(&text_value[0], literal, length + 1);
  asm volatile("" : : "r"(text_value.data()) : "memory");
}

void run_console_test(int row, void (*workload)(), int64_t* duration_ms) {
  console_locate(2, row);
  console_color(10, 0);
  console_print("->");

  start_ms = elapsed_ms();
  workload();
  *duration_ms = elapsed_ms() - start_ms;

  console_locate(2, row);
  console_color(10, 0);
  console_print("ok");

  console_locate(duration_column(*duration_ms), row);
  console_color(14, 0);
  console_print((number_text(static_cast<uint64_t>(*duration_ms)) + " ms").c_str());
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

// flatten: the library's code is inlined into the loop, not called.
__attribute__((flatten)) void run_string_test() {
  string_round = 0;
  while (string_round <= 10000000) {
    assign_text(u"aaaaaaaaa");
    assign_text(u"bbbbbbbbb");
    assign_text(u"ccccccccc");
    assign_text(u"ddddddddd");
    assign_text(u"eeeeeeeee");
    assign_text(u"fffffffff");
    assign_text(u"ggggggggg");
    assign_text(u"hhhhhhhhh");
    assign_text(u"iiiiiiiii");
    assign_text(u"123456789");
    ++string_round;
    keep_in_memory(string_round);
  }
}

int duration_column(int64_t duration_ms) {
  return 74 - static_cast<int>(number_text(static_cast<uint64_t>(duration_ms)).size());
}

int main() {
  set_start_values();

  if (!console_open()) return 1;  // the message is on standard error already
  console_graphical(1);
  console_cursor(0);

  for (const layout_text& line : layout) {
    console_locate(line.col, line.row);
    console_color(7, 0);
    console_print(line.text);
  }

  run_console_test(4, run_int_test, &int_test_ms);
  run_console_test(5, run_float_test, &float_test_ms);
  run_console_test(6, run_string_test, &string_test_ms);

  if (open_benchmark_window()) run_drawing_tests();

  console_locate(9, 12);
  console_color(10, 0);
  console_print("Abgeschlossen!   ---Beenden mit Return-Taste---");
  console_color(0, 0);  // what is typed now stays invisible
  console_input();
  end_program();
}
