// benchmark_report: runs console_benchmark and drawing_benchmark several times as a user
// would (in a pseudo-terminal on Linux, in a console of their own on Windows), reads their
// figures off the screen, and prints and writes them with their statistics and the
// environment they came from. With --compare it judges two result files, with --table it sets
// any number side by side, with --from it draws one again. The options are read in
// options.cpp; each command is a function of its own (commands.h).
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "options.h"
#include "system.h"

namespace {

// What was printed is part of the result: standard output sent to a full disk or a closed
// pipe is a failure, said on standard error, never an exit status of 0.
int with_output_checked(int status) {
  // The error flag stays from the first failed write; the reason (errno) is long gone by then.
  std::cout.flush();
  const bool lost = !std::cout.good() | (std::fflush(stdout) != 0) | (std::ferror(stdout) != 0);
  if (!lost) return status;
  std::fprintf(stderr, "report: standard output could not be written; what it shows is "
                       "incomplete\n");
  return status == 0 ? 1 : status;
}

int run(int argc, char** argv) {
  report::options o;
  if (const int status = report::parse_options(argc, argv, o); status >= 0) return status;
  if (!o.compare_paths.empty()) return report::compare_command(o);
  if (!o.table_paths.empty()) return report::table_command(o);
  if (!o.from.empty()) return report::from_command(o);
  return report::run_command(o);
}

}  // namespace

int main(int argc, char** argv) {
  report::system::prepare_terminal();
  const int status = with_output_checked(run(argc, argv));
  report::system::hold_window_at_end();
  return status;
}
