// benchmark_report: runs console_benchmark and drawing_benchmark several times as a user
// would (in a pseudo-terminal on Linux, in a console of their own on Windows), reads their
// figures off the screen, and prints and writes them with their statistics and the
// environment they came from. With --compare it judges two result files, with --table it sets
// any number side by side, with --from it draws one again. The options are read in
// options.cpp; each command is a function of its own (commands.h).
#include "commands.h"
#include "options.h"
#include "system.h"

int main(int argc, char** argv) {
  report::system::prepare_terminal();
  report::options o;
  if (const int status = report::parse_options(argc, argv, o); status >= 0) return status;
  if (!o.compare_paths.empty()) return report::compare_command(o);
  if (!o.table_paths.empty()) return report::table_command(o);
  if (!o.from.empty()) return report::from_command(o);
  return report::run_command(o);
}
