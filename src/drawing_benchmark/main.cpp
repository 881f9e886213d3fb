// drawing_benchmark's main sequence: the console screen, the three console tests, the hand-over
// to the drawing tests and the closing prompt.
#include <string>

#include "drawing_benchmark/console_tests.h"
#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/window.h"

namespace {

// One fixed text of the result screen, placed by column and row and printed in colour 7 on 0.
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

// Marks the test's row with "->", times workload against the program-wide start_ms, overwrites the
// arrow with "ok" and then prints the duration in yellow. For 1234 ms the four digits end in
// column 73 and " ms" follows.
void run_console_test(int row, void (*workload)(), int64_t* duration_ms) {
  console_locate(2, row);
  console_color(10, 0);
  console_print("->");

  // Read after the arrow is printed, so only the workload is timed.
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

int main() {
  set_start_values();

  if (!console_open()) return 1;  // the message is on standard error already
  // Positioned mode must come before printing: console_locate places output only in this mode.
  console_graphical(1);
  console_cursor(0);

  // Every layout line is printed once, before any test writes into its brackets.
  for (const layout_text& line : layout) {
    console_locate(line.col, line.row);
    console_color(7, 0);
    console_print(line.text);
  }

  // Rows 4, 5 and 6 are the layout's rows for Test 1 to 3.
  run_console_test(4, run_int_test, &int_test_ms);
  run_console_test(5, run_float_test, &float_test_ms);
  run_console_test(6, run_string_test, &string_test_ms);

  // Without a window the drawing rows stay unfilled and the prompt follows at once; closing the
  // window during the tests ends the program inside run_drawing_tests.
  if (open_benchmark_window()) run_drawing_tests();

  console_locate(9, 12);
  console_color(10, 0);
  console_print("Abgeschlossen!   ---Beenden mit Return-Taste---");
  console_color(0, 0);  // what is typed now stays invisible
  // What is typed is discarded; only Return or end of input matters.
  console_input();
  end_program();
}
