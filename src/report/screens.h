// What the report knows of each program's screen: where each figure shows and how it is
// read, the fixed texts a closing screen is checked against, and the marker of the running test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen_layout.h"

namespace report {

// One figure as a program shows it: the digits right before suffix, found in its row from
// column first_col on.
struct figure_place {
  std::string key;    // e.g. "test_1", "drawing_2_values"
  std::string label;  // what the report calls it
  std::string unit;   // "ms", "graphs/s", "values/s"
  bool higher_is_better;
  int row;
  int first_col;
  std::string suffix;  // " ms", " FPS", " W/s"
  int last_digit = 0;  // the column its last digit belongs in
  // Values are whole numbers of 1/scale unit: the report's own measures of a run (row -1, not
  // on the screen) keep kB as MB and ms as s.
  int64_t scale = 1;
};

struct program_screen {
  std::string name;  // "console_benchmark", "drawing_benchmark"
  std::vector<figure_place> figures;
  // The closing line: once it shows, every figure is on the screen.
  int done_row, done_col;
  std::string done_text;
  std::string end_key;       // what ends the program at its closing line
  std::vector<int> test_rows;  // rows whose marker column 2 shows "->" while that test runs
  bool needs_display;
  int expected_seconds;  // a first guess for the time left, until a run has been seen
  // Every fixed text but the heading, and the closing line, where the program shows them.
  std::vector<screen_layout::placed_text> texts;
  screen_layout::placed_text closing{};
};

const program_screen& console_program();
const program_screen& drawing_program();
// The figure of a program by its key; nullptr when the program has no such figure.
const figure_place* find_place(const std::string& program, const std::string& key);

// Reads every figure of layout off a screen given as text_at(row, col, length). A figure that is
// not there, or has anything but digits where its digits belong (a sign, a point, a letter),
// is left out of the map; missing names the ones left out.
std::map<std::string, int64_t> read_figures(
    const program_screen& layout, const std::function<std::string(int, int, int)>& text_at,
    std::vector<std::string>* missing = nullptr);

// The screen a program left at its closing line set against the layout both programs show:
// every fixed text at its row and column, "ok" on each test's row, the figures read where
// they belong. The language's name in the heading is each build's own: it is read, not checked.
struct screen_check {
  std::string language;                  // "" when the heading is not there
  std::vector<std::string> differences;  // the first few: row 4, column 2: expected "…", shown "…"
  int rows_differing = 0;
};
// screen: the rows as shown, UTF-8; figures: what read_figures found on it.
screen_check check_screen(const program_screen& layout, const std::vector<std::string>& screen,
                          const std::map<std::string, int64_t>& figures);

// The test that runs now: the text of the row whose marker shows "->", trimmed; "" if none.
std::string running_test(const program_screen& layout,
                         const std::function<std::string(int, int, int)>& text_at);

}  // namespace report
