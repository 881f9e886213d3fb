// The report: runs both programs as a user does, reads their figures off the screen, and keeps
// every run's values with their statistics and the machine they came from.
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class pty_session;

namespace report {

// Version of the result file; a file of another version is refused, not guessed at.
constexpr int result_version = 1;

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
};

const program_screen& console_program();
const program_screen& drawing_program();

// Reads every figure of layout off a screen given as text_at(row, col, length). A figure that is
// not there is left out of the map; missing names the ones left out.
std::map<std::string, int64_t> read_figures(
    const program_screen& layout, const std::function<std::string(int, int, int)>& text_at,
    std::vector<std::string>* missing = nullptr);

// The test that runs now: the text of the row whose marker shows "->", trimmed; "" if none.
std::string running_test(const program_screen& layout,
                         const std::function<std::string(int, int, int)>& text_at);

struct run_record {
  std::string program;
  int run = 0;  // 1-based
  bool ok = false;
  std::string error;                 // why the run failed
  std::vector<std::string> screen;   // the screen at the end (kept for failed runs)
  std::map<std::string, int64_t> figures;
};

// Called while a program runs with the test now running and the seconds it has run so far.
using progress_fn = std::function<void(const std::string& test, double seconds)>;

// One run of the program at path in a fresh pseudo-terminal of 80 x 24. Never throws; a run
// that does not reach its closing line within timeout_s, ends early or shows no figures comes
// back with ok false, the reason and the screen. When *stop becomes non-zero (a signal
// handler sets it) the run is given up at once.
run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s = 900,
                    const volatile sig_atomic_t* stop = nullptr);

// Statistics of one figure over the runs.
struct summary {
  double median = 0, min = 0, max = 0;
  double spread = 0;  // (max - min) / median
  bool wide = false;  // see is_wide
};
// values must not be empty.
summary summarise(const std::vector<int64_t>& values);

// A spread is wide when runs differ by more than 5 % of the median and by more than the one
// unit that the screen's whole numbers can resolve.
constexpr double wide_spread = 0.05;
bool is_wide(double min, double max, double median);

struct figure_result {
  std::string program, key, label, unit;
  bool higher_is_better = false;
  std::vector<int64_t> values;  // one per successful run, in run order
  summary stats;
};

struct result {
  std::string created;  // UTC, ISO 8601
  int runs_per_program = 0;
  nlohmann::json environment = nlohmann::json::object();
  std::vector<std::string> warnings;
  std::vector<run_record> runs;
  std::vector<figure_result> figures;
};

// Gathers the figures of the successful runs of each program, in the programs' figure order.
std::vector<figure_result> collect_figures(const std::vector<const program_screen*>& programs,
                                           const std::vector<run_record>& runs);

nlohmann::json to_json(const result& r);
// Throws std::runtime_error with a message for the user when j is not a result of this
// version.
result from_json(const nlohmann::json& j);
// Reads a result file; throws std::runtime_error (not JSON, another version, missing fields).
result read_result_file(const std::string& path);

std::string text_table(const result& r);
std::string markdown(const result& r);

// B against A, figure by figure.
struct comparison_row {
  std::string program, key, label, unit;
  bool in_a = false, in_b = false;
  double ratio = 0;          // median of B / median of A
  bool significant = false;  // the runs' ranges cannot explain the difference
  bool better = false;       // B is better than A (by the figure's direction)
};
// The difference is beyond the runs' spread when the two ranges [min, max] lie apart by more
// than one unit of the screen's resolution.
bool beyond_spread(const summary& a, const summary& b);
std::vector<comparison_row> compare(const result& a, const result& b);
std::string comparison_text(const std::vector<comparison_row>& rows, const std::string& a_name,
                            const std::string& b_name);

// The machine, the build, the load and the X server, as recorded beside the figures.
// with_display: the drawing program runs, so the X server in DISPLAY is described too;
// private_server: that server is one the report started.
nlohmann::json environment_at_start(bool with_display, bool private_server);
void environment_at_end(nlohmann::json& env);
// v rounded to 1/steps (load averages to hundredths, processor times to milliseconds).
double rounded(double v, double steps);
// Warnings that make the figures less comparable, from the recorded environment.
std::vector<std::string> environment_warnings(const nlohmann::json& env);

// Writes an SVG chart of the figures with their min-max ranges through gnuplot. Returns "" on
// success, else what went wrong (gnuplot missing, gnuplot failed).
std::string write_plot(const result& r, const std::string& svg_path);

}  // namespace report
