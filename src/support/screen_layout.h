// The console screens of console_benchmark and drawing_benchmark as a user should see them:
// every fixed text at its row and column, where the markers and the figures go, and the closing
// line. The programs' tests hold the programs to it, and the report checks another build's
// screen against it before its figures count. Rows and columns count from 0.
#pragma once

#include <string>
#include <vector>

namespace screen_layout {

// The characters of a UTF-8 text, one per cell.
inline std::vector<std::string> cells_of(const std::string& text) {
  std::vector<std::string> cells;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) == 0x80 && !cells.empty())
      cells.back() += static_cast<char>(byte);
    else
      cells.emplace_back(1, static_cast<char>(byte));
  }
  return cells;
}

struct placed_text {
  int row;
  int col;
  const char* text;
};

// Row 0 begins with this; the language's name follows and is each build's own.
inline constexpr char heading_start[] = "Performance-Test: Programmiersprache ";
inline constexpr char rule[] = "------------------------------------------------------------";

inline constexpr const char* console_test_descriptions[3] = {
    "Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\u00e4hlen",
    "Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\u00e4hlen",
    "Test 3: Stringinhalt 100.000.000 mal \u00e4ndern",
};
inline constexpr char step_note[] = "zu Test 2: die Schrittweite ist 0,001";

// The marker of a test ("->" while it runs, "ok" once done) in column 2 of its row.
inline constexpr int marker_col = 2;
// The durations: digits ending in this column, then " ms".
inline constexpr int duration_last_digit = 73;

// --- console_benchmark (79 x 20) ---

inline constexpr char console_benchmark_language[] = "Korell";
// Everything but the heading (row 0) and the markers, before the first test.
inline constexpr placed_text console_benchmark_texts[] = {
    {1, 0, rule},
    {4, 0, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\u00e4hlen"},
    {4, 67, "[         ]"},
    {5, 0, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\u00e4hlen"},
    {5, 67, "[         ]"},
    {6, 0, "[    ]   Test 3: Stringinhalt 100.000.000 mal \u00e4ndern"},
    {6, 67, "[         ]"},
    {13, 0, step_note},
};
inline constexpr int console_benchmark_test_rows[] = {4, 5, 6};
inline constexpr placed_text console_benchmark_closing = {
    8, 9, "Abgeschlossen!   ---Beenden mit beliebiger Taste---"};

// --- drawing_benchmark (80 x 24) ---

inline constexpr char drawing_benchmark_language[] = "Vantor";
inline constexpr placed_text drawing_benchmark_texts[] = {
    {1, 0, rule},
    {4, 0, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\u00e4hlen"},
    {4, 65, "[           ]"},
    {5, 0, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\u00e4hlen"},
    {5, 65, "[           ]"},
    {6, 0, "[    ]   Test 3: Stringinhalt 100.000.000 mal \u00e4ndern"},
    {6, 65, "[           ]"},
    {7, 0, "[    ]   Grafik 1: direkt in die GUI zeichnen"},
    {7, 54, "[        ] [           ]"},
    {8, 0, "[    ]   Grafik 2: in Backbuffer zeichnen"},
    {8, 54, "[        ] [           ]"},
    {9, 0, "[    ]   Grafik 3: in Backbuffer zeichnen (skaliert)"},
    {9, 54, "[        ] [           ]"},
    {10, 0, "[    ]   Grafik 4: in Backbuffer zeichnen (Rauschen)"},
    {10, 54, "[        ] [           ]"},
    {16, 0, step_note},
    {17, 0, "FPS:       Darstellungen des kompletten Graphen pro Sekunde"},
    {18, 0, "W/s:       Werte die pro Sekunde geplottet werden"},
};
inline constexpr int drawing_benchmark_test_rows[] = {4, 5, 6, 7, 8, 9, 10};
// The drawing tests' rows 7 to 10: graphs per second, digits ending in this column, then
// " FPS"; values per second ending in the other, then " W/s".
inline constexpr int graphs_last_digit = 58;
inline constexpr int values_last_digit = 72;
inline constexpr placed_text drawing_benchmark_closing = {
    12, 9, "Abgeschlossen!   ---Beenden mit Return-Taste---"};

}  // namespace screen_layout
