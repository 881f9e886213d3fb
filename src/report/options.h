// The report's command line: one row per option, which the parser, --help and the pages that
// list the options read, and what each option holds once read and checked.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "outputs.h"
#include "statistics.h"

namespace report {

struct options {
  // The runs.
  int runs = 3, warmup = 0, timeout = 900;
  std::string only;  // "", "console", "drawing"
  std::string label;
  std::string console_path, drawing_path;
  // The programs of the report's own build, whose build facts are known.
  std::string own_console, own_drawing;
  std::string results_dir;
  // What is written besides standard output.
  outputs out;
  // The commands on result files: --compare A B, --table FILE..., --from FILE.
  std::vector<std::string> compare_paths, table_paths;
  std::string from;
  std::string baseline;  // --table's column the others are compared with; "" the first
  double noise_threshold = default_noise_threshold * 100;  // per cent
  double fail_if_worse = -1;                               // per cent; -1 not asked
  bool allow_unjudged = false;
};

struct value_range {
  double low, high;
};

// Where an option's value goes: a field of options, or (for an output) the output's file.
using option_field =
    std::variant<int options::*, double options::*, std::string options::*,
                 std::vector<std::string> options::*, bool options::*, const output_format*>;

struct option_row {
  std::string name;        // "--runs"
  std::string value_hint;  // the value's name in --help and the manual: "N"; "" for a flag
  std::string help;
  option_field field;
  std::vector<std::string> values;   // the only values it takes ("console", "drawing"); {} any
  std::optional<value_range> range;  // a number's bounds, both included
  int min_values = 1, max_values = 1;  // the values that follow it: 2 for --compare, 0 a flag
  // Only the runs use it: refused with --compare, --table and --from, where it would do nothing.
  bool of_the_runs = false;
  std::string needs;                  // the option without which it is refused
  std::vector<std::string> excludes;  // the options it is refused with
  // The output it names, or nullptr.
  const output_format* output() const;
};

// What --help says the report is.
extern const char report_description[];

// The exit statuses, as --help and the manual list them.
struct exit_status_row {
  std::string status;  // "0", "128 + the signal"
  std::string meaning;
};
const std::vector<exit_status_row>& exit_statuses();

// What --help shows below the options: where the programs and the default files are, and the
// exit statuses.
std::string help_footer();

// Every option (the outputs' among them, from output_formats()), in the order of --help.
const std::vector<option_row>& option_table();

// Reads the command's arguments into o and checks them together: an option of the runs with a
// command on result files, a chart that is neither .svg nor .png, a .png where none can be made.
// Returns the exit status when the command ends here (0 for --help, 2 with the problem on
// standard error), -1 when it goes on.
int parse_options(int argc, char** argv, options& o);

// What --version prints: "benchmark_report 1.0.0 (commit <hash>)", from the report's own build
// mark, the one its programs carry.
std::string version_text();

}  // namespace report
