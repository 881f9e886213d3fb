// Runs drawing_benchmark as a user would, in a pseudo-terminal of 80x24 read back by a terminal
// emulator, on the display in DISPLAY, and prints the figures its console showed: the three
// console test durations and the four drawing tests' graphs and values per second. Then it
// presses Return and reports how the program ended.
// Usage: drawing_run_headless [path of drawing_benchmark]   (see bench/drawing/run-headless)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_session.h"

namespace {

const char* const names[] = {
    "console test 1 (integer count)", "console test 2 (double count)",
    "console test 3 (text copies)",   "drawing test 1 (window)",
    "drawing test 2 (backbuffer)",    "drawing test 3 (backbuffer, x10)",
    "drawing test 4 (noise)",
};

// The digits right before unit in text (a figure may have grown over its opening bracket).
std::string figure_before(const std::string& text, const std::string& unit) {
  const size_t end = text.find(unit);
  if (end == std::string::npos) return "-";
  size_t begin = end;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  return text.substr(begin, end - begin + unit.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : DRAWING_BENCHMARK_PATH;
  pty_session pty(80, 24);
  if (!pty.start({program})) {
    std::fprintf(stderr, "drawing_run_headless: cannot start %s\n", program.c_str());
    return 1;
  }
  // The console tests take seconds and the drawing tests forty more; allow a slow machine.
  const bool prompted = pty.wait_until(
      [&] { return pty.text_at(12, 9, 14) == "Abgeschlossen!" || pty.exited(); }, 600000);

  for (int row = 4; row <= 10; ++row) {
    const std::string status = pty.text_at(row, 1, 4);
    std::string figures;
    const std::string right = pty.text_at(row, 50, 30);
    if (row <= 6) {
      figures = figure_before(right, " ms");
    } else {
      figures = figure_before(right, " FPS") + "   " + figure_before(right, " W/s");
    }
    std::printf("%-34s [%s]  %s\n", names[row - 4], status.c_str(), figures.c_str());
  }

  if (!prompted || getenv("SHOW_SCREEN")) {
    std::printf(prompted ? "the screen:\n" : "no closing prompt; the screen was:\n");
    for (int row = 0; row < pty.rows(); ++row) std::printf("  |%s|\n", pty.row_text(row).c_str());
    if (!prompted) return 1;
  }
  if (!pty.exited()) {
    pty.send("\r");
    pty.wait_exit(10000);
  }
  if (pty.exited()) {
    std::printf("ended with status %d\n", pty.exit_status());
    return pty.exit_status() == 0 ? 0 : 1;
  }
  std::printf("did not end after Return\n");
  return 1;
}
