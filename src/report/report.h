// The report: runs both programs as a user does, reads their figures off the screen, and keeps
// every run's values with their statistics and the machine they came from.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "environment.h"
#include "screen_layout.h"
#include "statistics.h"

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

// s without the blanks at either end.
std::string trimmed(const std::string& s);

// The test that runs now: the text of the row whose marker shows "->", trimmed; "" if none.
std::string running_test(const program_screen& layout,
                         const std::function<std::string(int, int, int)>& text_at);

struct run_record {
  std::string program;
  int run = 0;  // 1-based
  bool ok = false;
  std::string error;                 // why the run failed
  std::vector<std::string> screen;   // the screen at the end (kept for failed runs), UTF-8
  // Every figure the screen showed, also in a run that failed later.
  std::map<std::string, int64_t> figures;
  // The language its heading names, and where its closing screen differs from the layout
  // (empty when it does not, or when it never reached its closing line).
  std::string language;
  std::vector<std::string> screen_differences;
  // What the program used, measured by the report once it ended: "peak_memory" in kB (1000
  // bytes), "processor_time" (user + system) in ms. A measure the system cannot give is absent,
  // with the reason in usage_absent.
  std::map<std::string, int64_t> usage;
  std::map<std::string, std::string> usage_absent;
};

// Called while a program runs with the test now running and the seconds it has run so far.
using progress_fn = std::function<void(const std::string& test, double seconds)>;

// One run of the program at path in a fresh pseudo-terminal of 80 x 24. Never throws; a run
// that does not reach its closing line within timeout_s, ends early or shows no figures comes
// back with ok false, the reason, the screen and the figures it did show. When *stop becomes
// non-zero (a signal handler sets it) the run is given up at once.
run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s = 900,
                    const volatile std::sig_atomic_t* stop = nullptr);

// text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& text);

// The most runs of a program a report makes (--runs) and a result file may hold, and so the
// most values of a figure: a thousand runs of a minute-long program is most of a day.
constexpr int max_runs = 1000;

struct figure_result {
  std::string program, key, label, unit;
  bool higher_is_better = false;
  std::vector<int64_t> values;  // one per run that showed it, in run order
  double resolution = report::resolution;  // the smallest step the screen shows, in unit
  summary stats;
  int64_t scale = 1;  // values are in 1/scale unit
};

struct result {
  std::string created;  // UTC, ISO 8601
  std::string label;    // --label: what the result is called in tables
  int runs_per_program = 0;
  int warmup_runs = 0;
  bool complete = true;    // false while runs are still to come, or when stopped
  std::string stopped;     // why an incomplete result ended early ("" if it did not)
  environment env;
  std::vector<std::string> warnings;
  std::vector<run_record> runs;
  std::vector<figure_result> figures;
};

// Gathers the figures of the runs of each program, in the programs' figure order.
std::vector<figure_result> collect_figures(const std::vector<const program_screen*>& programs,
                                           const std::vector<run_record>& runs);

// One line per run whose screen differs from the layout: which run and its first differences.
std::vector<std::string> screen_warnings(const result& r);

// What a result is called in a table: its label, else the languages its programs name, host
// and short commit.
std::string result_name(const result& r);
// The commit the figures' programs were built from, where known ("" otherwise).
std::string result_commit(const result& r);

// B against A, figure by figure.
struct comparison_row {
  std::string program, key, label, unit;
  bool higher_is_better = false;
  const figure_result* a = nullptr;  // into the compared results; null when not in that one
  const figure_result* b = nullptr;
  change_estimate estimate;
};
struct comparison {
  const result* a = nullptr;
  const result* b = nullptr;
  std::string a_name, b_name;
  double noise_threshold = default_noise_threshold;
  std::vector<comparison_row> rows;
  std::vector<std::array<std::string, 3>> environment_differences;
};
// a and b must outlive the comparison.
comparison compare(const result& a, const result& b, const std::string& a_name,
                   const std::string& b_name, double noise_threshold);
// The figures worse beyond noise by more than pct per cent
// ("program figure -x.x % (1000 ms against 1200 ms)").
std::vector<std::string> worse_than(const comparison& c, double pct);
// The figures the comparison could not judge, each with why ("program figure (unit): too few
// runs ..."): too few runs for any verdict, or values in one file only.
std::vector<std::string> unjudged(const comparison& c);

}  // namespace report
