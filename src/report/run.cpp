// One run of a program as a user meets it: start it, watch its screen until the closing line,
// read the figures and send the closing key. The session is the system's (a pseudo-terminal
// read back by libvterm on Linux, the program's own console on Windows); the system's file
// (system.h) says how a program that overruns is ended.
#include <algorithm>
#include <cerrno>

#include "now_ms.h"
#include "program_session.h"
#include "run.h"
#include "system.h"
#include "text.h"

namespace report {

run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s,
                    const volatile std::sig_atomic_t* stop) {
  run_record rec;
  rec.program = layout.name;
  rec.run = run;
  program_session pty(80, 24);
  auto text_at = [&](int row, int col, int n) { return pty.text_at(row, col, n); };
  // The screen as the program left it, and whatever figures it shows: a run that fails late
  // (its window could not open) keeps the figures of the tests before.
  auto keep_screen = [&] {
    rec.screen.clear();
    for (int r = 0; r < pty.rows(); ++r) {
      std::string line = valid_utf8(pty.row_text(r));
      line.erase(line.find_last_not_of(' ') + 1);
      rec.screen.push_back(line);
    }
    while (!rec.screen.empty() && rec.screen.back().empty()) rec.screen.pop_back();
    rec.figures = read_figures(layout, text_at);
  };
  errno = 0;
  if (path.empty() || !pty.start({path})) {
    const int reason = errno;
    rec.error = "cannot start " + (path.empty() ? layout.name : path);
    const std::string why = path.empty() ? "" : system::start_failure(pty, reason);
    if (!why.empty()) rec.error += ": " + why;
    return rec;
  }
  const int64_t start = now_ms();
  const int64_t deadline = start + int64_t(timeout_s) * 1000;
  bool done = false;
  // The program writes only at test boundaries: a long poll timeout keeps the report idle
  // while it runs, and still lets the time left count down about once a second.
  for (;;) {
    if (pty.text_at(layout.done_row, layout.done_col, int(layout.done_text.size())) ==
        layout.done_text) {
      done = true;
      break;
    }
    if (pty.exited() || pty.term_signal() != 0) break;
    const int64_t now = now_ms();
    if (now >= deadline || (stop && *stop)) break;
    if (progress) progress(running_test(layout, text_at), double(now - start) / 1000.0);
    pty.wait_for_output(int(std::min<int64_t>(1000, deadline - now)));
  }
  if (!done) {
    pty.wait_exit(200);  // whatever it wrote last
    keep_screen();
    if (pty.exited()) {
      rec.error = "ended with status " + std::to_string(pty.exit_status()) +
                  " before its closing line";
      // Both programs show their heading first: a blank screen means the console the program
      // wrote to was never there to read (Wine makes a console of no size without a display),
      // and any message of the program's went there with it.
      if (rec.screen.empty())
        rec.error += "; its console showed nothing, so it could not be made or read (under "
                     "Wine: no display)";
    } else if (pty.term_signal() != 0) {
      rec.error = "ended by signal " + std::to_string(pty.term_signal()) +
                  " before its closing line";
    } else {
      rec.error = stop && *stop ? "stopped"
                                : "no closing line after " + std::to_string(timeout_s) + " s";
      system::end_program(pty);
    }
    system::run_finished(pty);
    system::take_usage(pty, rec);
    return rec;
  }
  std::vector<std::string> missing;
  read_figures(layout, text_at, &missing);
  keep_screen();
  const screen_check check = check_screen(layout, rec.screen, rec.figures);
  rec.language = check.language;
  rec.screen_differences = check.differences;
  pty.send(layout.end_key);
  const bool ended = pty.wait_exit(20000);
  if (!missing.empty()) {
    rec.error = "shows no figure for";
    for (const auto& m : missing) rec.error += " " + m;
  } else if (!ended) {
    rec.error = "did not end after its closing key";
  } else if (!pty.exited() || pty.exit_status() != 0) {
    rec.error = pty.exited() ? "ended with status " + std::to_string(pty.exit_status())
                             : "ended by signal " + std::to_string(pty.term_signal());
  } else {
    rec.ok = true;
    // A good run's figures say it all, unless its screen is not the programs' layout.
    if (rec.screen_differences.empty()) rec.screen.clear();
  }
  system::run_finished(pty);
  system::take_usage(pty, rec);
  return rec;
}

}  // namespace report
