// The report's command line: what each option holds once read and checked.
#pragma once

#include <string>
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

// Reads the command's arguments into o and checks them together: an option of the runs with a
// command on result files, a chart that is neither .svg nor .png, a .png where none can be made.
// Returns the exit status when the command ends here (0 for --help, 2 with the problem on
// standard error), -1 when it goes on.
int parse_options(int argc, char** argv, options& o);

}  // namespace report
