// The run step's Linux part: a program in a pseudo-terminal is asked to end with SIGTERM and
// killed when it does not within 5 s. Its processor time reaches the report as that of an
// ended child (getrusage), so nothing is noted after a run; each run's own peak memory and
// processor time come from waiting for it (wait4).
#include <signal.h>

#include <cstring>

#include "program_session.h"
#include "report.h"
#include "run_session.h"

namespace report {

void end_program(pty_session& session) {
  session.signal(SIGTERM);
  if (!session.wait_exit(5000)) session.signal(SIGKILL);
}

void run_finished(const pty_session&) {}

// The session passes up the errno of the child's failed exec.
std::string start_failure(const pty_session&, int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "";
}

void take_usage(const pty_session& session, run_record& rec) {
  const struct rusage* u = session.resource_usage();
  if (!u) {
    for (const char* key : {"peak_memory", "processor_time"})
      rec.usage_absent[key] = "the program had not ended when the report gave it up";
    return;
  }
  // Linux counts ru_maxrss in KiB.
  rec.usage["peak_memory"] = (int64_t(u->ru_maxrss) * 1024 + 500) / 1000;
  const int64_t us = (int64_t(u->ru_utime.tv_sec) + u->ru_stime.tv_sec) * 1000000 +
                     u->ru_utime.tv_usec + u->ru_stime.tv_usec;
  rec.usage["processor_time"] = (us + 500) / 1000;
}

}  // namespace report
