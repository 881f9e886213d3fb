// Runs drawing_benchmark as a user would, in a pseudo-terminal of 80x24 read back by a terminal
// emulator, on the display in DISPLAY, and prints the figures its console showed: the three
// console test durations and the four drawing tests' graphs and values per second. Then it
// presses Return and reports how the program ended. The screen is read by the report's own
// reader, so both see the same figures.
// Usage: drawing_run_headless [path of drawing_benchmark]   (see bench/drawing_benchmark/run-headless)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_session.h"
#include "screens.h"

namespace {

const char* const names[] = {
    "console test 1 (integer count)", "console test 2 (double count)",
    "console test 3 (text copies)",   "drawing test 1 (window)",
    "drawing test 2 (backbuffer)",    "drawing test 3 (backbuffer, x10)",
    "drawing test 4 (noise)",
};

std::string shown(const std::map<std::string, int64_t>& figures, const std::string& key,
                  const std::string& unit) {
  auto it = figures.find(key);
  return it == figures.end() ? "-" : std::to_string(it->second) + unit;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : DRAWING_BENCHMARK_PATH;
  const report::program_screen& layout = report::drawing_program();
  pty_session pty(80, 24);
  if (!pty.start({program})) {
    std::fprintf(stderr, "drawing_run_headless: cannot start %s\n", program.c_str());
    return 1;
  }
  // The console tests take seconds and the drawing tests forty more; allow a slow machine.
  const bool prompted = pty.wait_until(
      [&] {
        return pty.text_at(layout.done_row, layout.done_col, int(layout.done_text.size())) ==
                   layout.done_text ||
               pty.exited();
      },
      600000);

  const auto figures = report::read_figures(
      layout, [&](int row, int col, int n) { return pty.text_at(row, col, n); });
  for (int row = 4; row <= 10; ++row) {
    const std::string status = pty.text_at(row, 1, 4);
    std::string text;
    if (row <= 6) {
      text = shown(figures, "test_" + std::to_string(row - 3), " ms");
    } else {
      const std::string k = std::to_string(row - 6);
      text = shown(figures, "drawing_" + k + "_graphs", " FPS") + "   " +
             shown(figures, "drawing_" + k + "_values", " W/s");
    }
    std::printf("%-34s [%s]  %s\n", names[row - 4], status.c_str(), text.c_str());
  }

  if (!prompted || getenv("SHOW_SCREEN")) {
    std::printf(prompted ? "the screen:\n" : "no closing prompt; the screen was:\n");
    for (int row = 0; row < pty.rows(); ++row) std::printf("  |%s|\n", pty.row_text(row).c_str());
    if (!prompted) return 1;
  }
  if (!pty.exited()) {
    pty.send(layout.end_key);
    pty.wait_exit(10000);
  }
  if (pty.exited()) {
    std::printf("ended with status %d\n", pty.exit_status());
    return pty.exit_status() == 0 ? 0 : 1;
  }
  std::printf("did not end after Return\n");
  return 1;
}
