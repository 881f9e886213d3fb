// The report's commands, each given the checked options; each returns the exit status.
#pragma once

#include "options.h"

namespace report {

// Runs the programs, writing the result file after every run (run_command.cpp).
int run_command(const options& o);

// On result files (file_commands.cpp): --compare judges B against A, --table sets them side by
// side, --from writes the outputs of one again.
int compare_command(const options& o);
int table_command(const options& o);
int from_command(const options& o);

}  // namespace report
