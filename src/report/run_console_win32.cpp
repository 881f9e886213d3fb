// The run step's Windows part: a program in its own console is ended at once with everything
// it started (its job); Windows has no polite request a console program must heed. Its
// processor time, and the screen reader's, are noted after each run: Windows keeps no account
// of ended children. Each run's own peak memory and processor time come from its job and
// process.
#include <csignal>
#include <cstring>

#include "environment_win32.h"
#include "host.h"
#include "program_session.h"
#include "report.h"
#include "run_session.h"

namespace report {

void end_program(pty_session& session) { session.signal(SIGTERM); }

std::string start_failure(const pty_session& session, int error_number) {
  const std::string why = session.start_error();
  return why.empty() && error_number != 0 ? std::strerror(error_number) : why;
}

void run_finished(const pty_session& session) {
  host::add_programs_processor_seconds(session.program_processor_seconds());
}

// From the program's job (processor time) and process (peak working set). Wine keeps no
// processor time for another process: there the figure is absent, not 0.
void take_usage(const pty_session& session, run_record& rec) {
  // Under Wine the job keeps no account and another process's times are a few ticks of its
  // start (50 ms for a run of seconds): not the program's work.
  static const bool wine = !wine_version().empty();
  const double cpu = session.program_processor_seconds();
  if (wine)
    rec.usage_absent["processor_time"] = "Wine keeps no processor time for another process";
  else if (cpu > 0)
    rec.usage["processor_time"] = int64_t(cpu * 1000 + 0.5);
  else
    rec.usage_absent["processor_time"] = "the system kept no processor time for the program";
  const double peak = session.program_peak_memory_bytes();
  if (peak > 0)
    rec.usage["peak_memory"] = int64_t(peak / 1000 + 0.5);
  else
    rec.usage_absent["peak_memory"] = wine ? "Wine gave no peak working set for another process"
                                           : "the system gave no peak working set for the program";
}

}  // namespace report
