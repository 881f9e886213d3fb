// The two programs' console screens as a user should see them in a pseudo-terminal read back
// by libvterm, and the checks on them, shared by the tests of the Linux and Windows editions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pty_session.h"
#include "screen_layout.h"

// Console colours as the programs ask for them.
constexpr int BLACK = 0;
constexpr int GREY = 7;
constexpr int GREEN = 10;
constexpr int YELLOW = 14;

// How the terminal shows the colours the program asked for.
enum class colour_reading {
  exact,            // every colour as itself
  console_defaults  // light grey on black, the console's default, as the terminal's default
                    // colours (-1): Wine's console does so; every other colour as itself
};

bool shows_as(colour_reading how, int terminal_colour, int console_colour, bool foreground);

// The characters of a UTF-8 text, one per cell.
using screen_layout::cells_of;

// Cells [col, col + length) of row in foreground fg on background bg.
void expect_colours(const pty_session& s, colour_reading how, int row, int col, int length,
                    int fg, int bg, const char* what);

// --- drawing_benchmark's console (80 x 24) ---

constexpr int DRAWING_COLS = 80;
constexpr int DRAWING_ROWS = 24;

using screen_layout::placed_text;

// Every text the console shows before any test has run, all of it grey on black (the layout
// of screen_layout.h with this project's heading).
extern const std::vector<placed_text> drawing_layout;
extern const char* const drawing_prompt;

// A whole screen as the user should see it, built cell by cell from the layout.
struct drawing_screen {
  std::vector<std::vector<std::string>> cells;
  drawing_screen();
  void put(int row, int col, const std::string& text);
  std::string row(int r) const;
};

void expect_screen(const pty_session& s, const drawing_screen& want);

// Every laid-out text in grey on black, except the marker field of marker_row.
void expect_layout_colours(const pty_session& s, colour_reading how, int marker_row);

// The duration shown on a console test's row: digits ending in column 73, then " ms" and the
// closing bracket, all of it in yellow on black. Returns the digits.
std::string expect_duration(const pty_session& s, colour_reading how, int row);

// The screen at the closing prompt when no window opened: "ok" and the duration read back on
// the three console tests' rows (each checked by expect_duration), and the prompt.
drawing_screen drawing_results_screen(const pty_session& s, colour_reading how);

// The whole screen while test 1 runs: the layout with test 1's running marker, all of it grey
// on black but the marker in green; the cursor hidden.
void expect_test_1_running(const pty_session& s, colour_reading how);

// The whole screen at the closing prompt when no window opened (rows 7 to 10 keep empty
// brackets): "ok" in green and the durations on the console tests' rows, the prompt in green.
void expect_closing_prompt(const pty_session& s, colour_reading how);

// A figure on a drawing test's result row: the digits that end in column last_digit, then
// unit, all of it in yellow. -1 when there are none or they start with a zero.
int64_t figure(const pty_session& s, int row, int last_digit, const std::string& unit);

// --- console_benchmark's console (79 x 20) ---

extern const std::string console_benchmark_heading;
extern const std::string console_benchmark_closing;
extern const char* const (&console_benchmark_descriptions)[3];

struct coloured_text {
  int row, col, fg;
  std::string text;
};

// The whole screen for the given markers ("  ", "->", "ok") and result fields (nine
// characters, or empty while no result is written).
std::vector<coloured_text> console_benchmark_screen(const std::vector<std::string>& marks,
                                                    const std::vector<std::string>& results,
                                                    bool closed);

// Every placed text at its place in its colour on black, and every other cell blank: nothing
// lands outside the console, and "ä" is one cell showing U+00E4.
void expect_screen(const pty_session& s, colour_reading how,
                   const std::vector<coloured_text>& texts);

// Test 1 shows its running marker: the whole screen as it stands while test 1 runs, with the
// cursor hidden. Call it once the marker shows; a test 1 that already ended is a failure.
void expect_console_benchmark_test_1_running(const pty_session& s, colour_reading how);

// The three result fields, each checked to be a duration in milliseconds.
std::vector<std::string> results_on_screen(const pty_session& s);

bool screen_contains(const pty_session& s, const std::string& text);

// What console_benchmark writes to a file: its texts alone, in layout order, no line breaks
// and no escape sequences; as a regular expression with the durations left open.
std::string console_benchmark_file_pattern();

// The file at path holds console_benchmark's output as above.
void expect_console_benchmark_file(const std::string& path);
