// One run of a program as a user meets it: start it, watch its screen until the closing line,
// read the figures and send the closing key. The session is the system's (a pseudo-terminal
// read back by libvterm on Linux, the program's own console on Windows); the system's file
// (system.h) says how a program that overruns is ended.
#include <algorithm>
#include <cerrno>
#include <memory>

#include "now_ms.h"
#include "program_session.h"
#include "run.h"
#include "system.h"
#include "text.h"

namespace report {

namespace {

// The session's screen as the layout's readers take it: text_at(row, column, length).
std::function<std::string(int, int, int)> screen_reader(program_session& session) {
  return [&session](int row, int col, int n) { return session.text_at(row, col, n); };
}

// The screen as the program left it, and whatever figures it shows: a run that fails late
// (its window could not open) keeps the figures of the tests before.
void keep_screen(program_session& session, const program_screen& layout, run_record& rec) {
  rec.screen.clear();
  for (int r = 0; r < session.rows(); ++r) {
    std::string line = valid_utf8(session.row_text(r));
    line.erase(line.find_last_not_of(' ') + 1);
    rec.screen.push_back(line);
  }
  while (!rec.screen.empty() && rec.screen.back().empty()) rec.screen.pop_back();
  rec.figures = read_figures(layout, screen_reader(session));
}

// Whether the program reached its closing line before it ended, overran timeout_s or was
// stopped. The program writes only at test boundaries: a long poll timeout keeps the report
// idle while it runs, and still lets the time left count down about once a second.
bool watch_until_closing_line(program_session& session, const program_screen& layout,
                              const progress_fn& progress, int timeout_s,
                              const volatile std::sig_atomic_t* stop) {
  const int64_t start = now_ms();
  const int64_t deadline = start + int64_t(timeout_s) * 1000;
  for (;;) {
    if (session.text_at(layout.done_row, layout.done_col, int(layout.done_text.size())) ==
        layout.done_text)
      return true;
    if (session.exited() || session.term_signal() != 0) return false;
    const int64_t now = now_ms();
    if (now >= deadline || (stop && *stop)) return false;
    if (progress)
      progress(running_test(layout, screen_reader(session)), double(now - start) / 1000.0);
    session.wait_for_output(int(std::min<int64_t>(1000, deadline - now)));
  }
}

// Why a program that never showed its closing line failed; one that still runs is ended.
std::string why_no_closing_line(program_session& session, const run_record& rec, int timeout_s,
                                const volatile std::sig_atomic_t* stop) {
  if (session.exited()) {
    std::string error = "ended with status " + std::to_string(session.exit_status()) +
                        " before its closing line";
    // Both programs show their heading first: a blank screen means the console the program
    // wrote to was never there to read (Wine makes a console of no size without a display),
    // and any message of the program's went there with it.
    if (rec.screen.empty())
      error += "; its console showed nothing, so it could not be made or read (under Wine: no "
               "display)";
    return error;
  }
  if (session.term_signal() != 0)
    return "ended by signal " + std::to_string(session.term_signal()) + " before its closing line";
  system::end_program(session);
  return stop && *stop ? "stopped" : "no closing line after " + std::to_string(timeout_s) + " s";
}

// At the closing line: the figures and the screen checked, the closing key sent, and how the
// program ended.
void close_run(program_session& session, const program_screen& layout, run_record& rec) {
  std::vector<std::string> missing;
  read_figures(layout, screen_reader(session), &missing);
  keep_screen(session, layout, rec);
  const screen_check check = check_screen(layout, rec.screen, rec.figures);
  rec.language = check.language;
  rec.screen_differences = check.differences;
  session.send(layout.end_key);
  const bool ended = session.wait_exit(20000);
  if (!missing.empty()) {
    rec.error = "shows no figure for";
    for (const auto& m : missing) rec.error += " " + m;
  } else if (!ended) {
    rec.error = "did not end after its closing key";
  } else if (!session.exited() || session.exit_status() != 0) {
    rec.error = session.exited() ? "ended with status " + std::to_string(session.exit_status())
                                 : "ended by signal " + std::to_string(session.term_signal());
  } else {
    rec.ok = true;
    // A good run's figures say it all, unless its screen is not the programs' layout.
    if (rec.screen_differences.empty()) rec.screen.clear();
  }
}

}  // namespace

run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s,
                    const volatile std::sig_atomic_t* stop) {
  run_record rec;
  rec.program = layout.name;
  rec.run = run;
  const std::unique_ptr<program_session> owned = make_program_session(80, 24);
  program_session& session = *owned;
  errno = 0;
  if (path.empty() || !session.start({path})) {
    const int reason = errno;
    rec.error = "cannot start " + (path.empty() ? layout.name : path);
    const std::string why = path.empty() ? "" : system::start_failure(session, reason);
    if (!why.empty()) rec.error += ": " + why;
    return rec;
  }
  if (watch_until_closing_line(session, layout, progress, timeout_s, stop)) {
    close_run(session, layout, rec);
  } else {
    session.wait_exit(200);  // whatever it wrote last
    keep_screen(session, layout, rec);
    rec.error = why_no_closing_line(session, rec, timeout_s, stop);
  }
  system::run_finished(session);
  system::take_usage(session, rec);
  return rec;
}

}  // namespace report
