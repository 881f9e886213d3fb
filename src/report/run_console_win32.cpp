// The run step's Windows part: a program in its own console is ended at once with everything
// it started (its job); Windows has no polite request a console program must heed. Its
// processor time, and the screen reader's, are noted after each run: Windows keeps no account
// of ended children.
#include <csignal>

#include "host.h"
#include "pty_session.h"
#include "run_session.h"

namespace report {

void end_program(pty_session& session) { session.signal(SIGTERM); }

std::string start_failure(const pty_session& session) { return session.start_error(); }

void run_finished(const pty_session& session) {
  host::add_programs_processor_seconds(session.program_processor_seconds());
}

}  // namespace report
