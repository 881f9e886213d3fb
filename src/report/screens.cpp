// Where each program shows its figures, and how they are read off its screen.
#include <cctype>
#include <iterator>

#include "screens.h"
#include "text.h"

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
                   60, " ms", screen_layout::duration_last_digit});
  return out;
}

// What the report measures of every run besides the screen's figures.
void add_usage_figures(program_screen& p) {
  p.figures.push_back({"peak_memory", "Peak memory", "MB", false, -1, 0, "", 0, 1000});
  p.figures.push_back(
      {"processor_time", "Processor time (user + system)", "s", false, -1, 0, "", 0, 1000});
}

program_screen make_console() {
  program_screen p;
  p.name = "console_benchmark";
  p.figures = duration_figures();
  p.texts.assign(std::begin(screen_layout::console_benchmark_texts),
                 std::end(screen_layout::console_benchmark_texts));
  p.closing = screen_layout::console_benchmark_closing;
  p.done_row = p.closing.row;
  p.done_col = p.closing.col;
  p.done_text = "Abgeschlossen!";
  p.end_key = " ";
  p.test_rows.assign(std::begin(screen_layout::console_benchmark_test_rows),
                     std::end(screen_layout::console_benchmark_test_rows));
  p.needs_display = false;
  p.expected_seconds = 6;
  add_usage_figures(p);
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
                         7 + k, 46, " FPS", screen_layout::graphs_last_digit});
    p.figures.push_back({"drawing_" + n + "_values", drawing_test_labels[k], "values/s", true,
                         7 + k, 60, " W/s", screen_layout::values_last_digit});
  }
  p.texts.assign(std::begin(screen_layout::drawing_benchmark_texts),
                 std::end(screen_layout::drawing_benchmark_texts));
  p.closing = screen_layout::drawing_benchmark_closing;
  p.done_row = p.closing.row;
  p.done_col = p.closing.col;
  p.done_text = "Abgeschlossen!";
  p.end_key = "\r";
  p.test_rows.assign(std::begin(screen_layout::drawing_benchmark_test_rows),
                     std::end(screen_layout::drawing_benchmark_test_rows));
  p.needs_display = true;
  p.expected_seconds = 65;
  add_usage_figures(p);
  return p;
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

const figure_place* find_place(const std::string& program, const std::string& key) {
  for (const program_screen* p : {&console_program(), &drawing_program()})
    if (p->name == program)
      for (const figure_place& f : p->figures)
        if (f.key == key) return &f;
  return nullptr;
}

std::map<std::string, int64_t> read_figures(
    const program_screen& layout, const std::function<std::string(int, int, int)>& text_at,
    std::vector<std::string>* missing) {
  std::map<std::string, int64_t> out;
  for (const figure_place& f : layout.figures) {
    if (f.row < 0) continue;  // not on the screen
    const std::string text = text_at(f.row, f.first_col, 80 - f.first_col);
    const size_t end = text.find(f.suffix);
    size_t begin = end;
    while (end != std::string::npos && begin > 0 &&
           std::isdigit(static_cast<unsigned char>(text[begin - 1])))
      --begin;
    // The digits stand alone after a blank or a bracket (a long number grows over its own and
    // up to the one before): "-5", "1.5" or "x5" is not a figure the program can show, so it is
    // no figure at all rather than a wrong one.
    const bool alone = begin == 0 || text[begin - 1] == ' ' || text[begin - 1] == '[' ||
                       text[begin - 1] == ']';
    const bool found = end != std::string::npos && begin < end && end - begin <= 18 && alone &&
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
    return trimmed(text.substr(0, text.find('[')));
  }
  return "";
}

}  // namespace report
