// What the run step (run.cpp) leaves to the system's own file: ending a program that overran
// its time limit or was stopped, and what is noted once a run is over.
#pragma once

#include <string>

class pty_session;

namespace report {

struct run_record;

void end_program(pty_session& session);
void run_finished(const pty_session& session);
// Why the program could not be started, where the system says more than "cannot start";
// error_number is errno as the failed start left it.
std::string start_failure(const pty_session& session, int error_number);
// What the ended program used (run_record::usage), or why the system cannot say.
void take_usage(const pty_session& session, run_record& rec);

}  // namespace report
