// Where each program shows its figures, and one run of a program in a pseudo-terminal.
#include <signal.h>
#include <time.h>

#include <cctype>

#include "pty_session.h"
#include "report.h"

namespace report {

namespace {

const char* const console_test_labels[3] = {
    "Test 1: integer count",
    "Test 2: double count",
    "Test 3: text copies",
};
const char* const drawing_test_labels[4] = {
    "Drawing 1: window",
    "Drawing 2: backbuffer",
    "Drawing 3: backbuffer x10",
    "Drawing 4: noise",
};

// Durations: digits ending in column 73, then " ms" (console_benchmark writes "%6i ms" from
// column 68, drawing_benchmark right-aligns); a longer number grows over the bracket, so the
// search starts well before it.
std::vector<figure_place> duration_figures() {
  std::vector<figure_place> out;
  for (int t = 0; t < 3; ++t)
    out.push_back({"test_" + std::to_string(t + 1), console_test_labels[t], "ms", false, 4 + t,
                   60, " ms"});
  return out;
}

program_screen make_console() {
  program_screen p;
  p.name = "console_benchmark";
  p.figures = duration_figures();
  p.done_row = 8;
  p.done_col = 9;
  p.done_text = "Abgeschlossen!";
  p.end_key = " ";
  p.test_rows = {4, 5, 6};
  p.needs_display = false;
  p.expected_seconds = 6;
  return p;
}

program_screen make_drawing() {
  program_screen p;
  p.name = "drawing_benchmark";
  p.figures = duration_figures();
  // Rows 7 to 10: graphs per second ending in column 58, values per second in column 72.
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k + 1);
    p.figures.push_back({"drawing_" + n + "_graphs", drawing_test_labels[k], "graphs/s", true,
                         7 + k, 46, " FPS"});
    p.figures.push_back({"drawing_" + n + "_values", drawing_test_labels[k], "values/s", true,
                         7 + k, 60, " W/s"});
  }
  p.done_row = 12;
  p.done_col = 9;
  p.done_text = "Abgeschlossen!";
  p.end_key = "\r";
  p.test_rows = {4, 5, 6, 7, 8, 9, 10};
  p.needs_display = true;
  p.expected_seconds = 65;
  return p;
}

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

const program_screen& console_program() {
  static const program_screen p = make_console();
  return p;
}

const program_screen& drawing_program() {
  static const program_screen p = make_drawing();
  return p;
}

std::map<std::string, int64_t> read_figures(
    const program_screen& layout, const std::function<std::string(int, int, int)>& text_at,
    std::vector<std::string>* missing) {
  std::map<std::string, int64_t> out;
  for (const figure_place& f : layout.figures) {
    const std::string text = text_at(f.row, f.first_col, 80 - f.first_col);
    const size_t end = text.find(f.suffix);
    size_t begin = end;
    while (end != std::string::npos && begin > 0 &&
           std::isdigit(static_cast<unsigned char>(text[begin - 1])))
      --begin;
    const bool found = end != std::string::npos && begin < end && end - begin <= 18 &&
                       (end - begin == 1 || text[begin] != '0');
    if (found) {
      out[f.key] = std::stoll(text.substr(begin, end - begin));
    } else if (missing) {
      missing->push_back(f.key);
    }
  }
  return out;
}

std::string running_test(const program_screen& layout,
                         const std::function<std::string(int, int, int)>& text_at) {
  for (int row : layout.test_rows) {
    if (text_at(row, 2, 2) != "->") continue;
    // The description runs from column 9 to the result brackets.
    std::string text = text_at(row, 9, 56);
    return trim(text.substr(0, text.find('[')));
  }
  return "";
}

run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s,
                    const volatile sig_atomic_t* stop) {
  run_record rec;
  rec.program = layout.name;
  rec.run = run;
  pty_session pty(80, 24);
  auto text_at = [&](int row, int col, int n) { return pty.text_at(row, col, n); };
  auto keep_screen = [&] {
    rec.screen.clear();
    for (int r = 0; r < pty.rows(); ++r) {
      std::string line = pty.row_text(r);
      line.erase(line.find_last_not_of(' ') + 1);
      rec.screen.push_back(line);
    }
    while (!rec.screen.empty() && rec.screen.back().empty()) rec.screen.pop_back();
  };
  if (path.empty() || !pty.start({path})) {
    rec.error = "cannot start " + (path.empty() ? layout.name : path);
    return rec;
  }
  const int64_t start = now_ms();
  const int64_t deadline = start + int64_t(timeout_s) * 1000;
  bool done = false;
  // The program writes only at test boundaries: a long poll timeout keeps the report idle
  // while it runs, and still lets the time left count down about once a second.
  for (;;) {
    if (pty.text_at(layout.done_row, layout.done_col, int(layout.done_text.size())) == layout.done_text) {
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
    } else if (pty.term_signal() != 0) {
      rec.error = "ended by signal " + std::to_string(pty.term_signal()) +
                  " before its closing line";
    } else {
      rec.error = stop && *stop ? "stopped"
                                : "no closing line after " + std::to_string(timeout_s) + " s";
      pty.signal(SIGTERM);
      if (!pty.wait_exit(5000)) pty.signal(SIGKILL);
    }
    return rec;
  }
  std::vector<std::string> missing;
  rec.figures = read_figures(layout, text_at, &missing);
  keep_screen();
  pty.send(layout.end_key);
  const bool ended = pty.wait_exit(20000);
  if (!missing.empty()) {
    rec.error = "shows no figure for";
    for (const auto& m : missing) rec.error += " " + m;
    rec.figures.clear();
  } else if (!ended) {
    rec.error = "did not end after its closing key";
  } else if (!pty.exited() || pty.exit_status() != 0) {
    rec.error = pty.exited() ? "ended with status " + std::to_string(pty.exit_status())
                             : "ended by signal " + std::to_string(pty.term_signal());
  } else {
    rec.ok = true;
    rec.screen.clear();  // a good run's figures say it all
  }
  if (!rec.ok) rec.figures.clear();
  return rec;
}

}  // namespace report
