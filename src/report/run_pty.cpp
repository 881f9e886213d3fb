// The run step's Linux part: a program in a pseudo-terminal is asked to end with SIGTERM and
// killed when it does not within 5 s. Its processor time reaches the report as that of an
// ended child (getrusage), so nothing is noted after a run.
#include <signal.h>

#include "pty_session.h"
#include "run_session.h"

namespace report {

void end_program(pty_session& session) {
  session.signal(SIGTERM);
  if (!session.wait_exit(5000)) session.signal(SIGKILL);
}

void run_finished(const pty_session&) {}

std::string start_failure(const pty_session&) { return ""; }

}  // namespace report
