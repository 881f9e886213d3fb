// A stand-in for the two programs: draws a known result screen in its terminal, at the places
// the real programs use, and waits for the key that ends them. Each start takes the next line of
// the file named by FAKE_BENCHMARK_SCRIPT (the count of starts is kept in that file + ".count"):
//   console D1 D2 D3                        console_benchmark's screen with three durations
//   port NAME D1 D2 D3                      the same with the language NAME in its heading
//   reworded WORD OTHER D1 D2 D3            the same with OTHER where the layout has WORD
//   drawing D1 D2 D3 F1 W1 F2 W2 F3 W3 F4 W4  drawing_benchmark's screen
//   early STATUS                            the heading and a running test 1, then ends
//   nofigures                               console_benchmark's closing line, empty results
//   garbage STATUS                          the heading, bytes that are no UTF-8, then ends
//   nowindow D1 D2 D3                       drawing_benchmark's console figures, then ends with
//                                           status 1 as when its window cannot open
//   hang                                    the heading and a running test 1, then waits until
//                                           it is ended
//   counting                                counts up until it is ended, writing each number in
//                                           row 0 (right-aligned in columns 0 to 19) and then
//                                           in row 20 (blanked first)
//   parent                                  (Windows) starts itself for the next line, writes the
//                                           child's process id to the script + ".child", hangs
// Built for Windows too: there it draws in its console through the console API, as the Windows
// programs do (fake_screen_win32.cpp; in a terminal, fake_screen_posix.cpp).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fake_screen.h"
#include "screen_layout.h"

namespace {


// The right-aligned number of drawing_benchmark: digits ending in column last.
void right_aligned(int row, int last, const std::string& digits, const std::string& unit) {
  at(row, last + 1 - int(digits.size()), digits + unit);
}

const char* const* const console_lines = screen_layout::console_test_descriptions;

// The fixed texts of a layout as the programs write them; a port names its own language, and
// a changed program shows one word of it otherwise.
struct variant {
  std::string language;
  std::string word, instead;  // word replaced by instead wherever it shows
};

void fixed_texts(const screen_layout::placed_text* begin, const screen_layout::placed_text* end,
                 const variant& v) {
  auto changed = [&](std::string text) {
    const size_t k = v.word.empty() ? std::string::npos : text.find(v.word);
    if (k != std::string::npos) text.replace(k, v.word.size(), v.instead);
    return text;
  };
  at(0, 0, changed(std::string(screen_layout::heading_start) + v.language));
  for (const screen_layout::placed_text* t = begin; t != end; ++t)
    at(t->row, t->col, changed(t->text));
}

void console_screen(const std::vector<std::string>& durations, const variant& v) {
  clear_screen();
  fixed_texts(std::begin(screen_layout::console_benchmark_texts),
              std::end(screen_layout::console_benchmark_texts), v);
  for (int t = 0; t < 3; ++t) {
    at(4 + t, 2, "->");
    flush();
    pause_ms(50);
    at(4 + t, 2, "ok");
    if (!durations.empty()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%6d ms", std::atoi(durations[t].c_str()));
      at(4 + t, 68, buf);
    }
  }
  at(8, 9, screen_layout::console_benchmark_closing.text);
  flush();
  wait_for_key("");
}

void drawing_screen(const std::vector<std::string>& v) {
  clear_screen();
  fixed_texts(std::begin(screen_layout::drawing_benchmark_texts),
              std::end(screen_layout::drawing_benchmark_texts),
              {screen_layout::drawing_benchmark_language, "", ""});
  for (int t = 0; t < 3; ++t) {
    at(4 + t, 2, "ok");
    right_aligned(4 + t, 73, v[t], " ms");
  }
  for (int k = 0; k < 4; ++k) {
    at(7 + k, 2, "->");
    flush();
    pause_ms(50);
    at(7 + k, 2, "ok");
    right_aligned(7 + k, 58, v[3 + 2 * k], " FPS");
    right_aligned(7 + k, 72, v[4 + 2 * k], " W/s");
  }
  at(12, 9, screen_layout::drawing_benchmark_closing.text);
  flush();
  wait_for_key("\r\n");
}

}  // namespace

int main() {
  const char* script = std::getenv("FAKE_BENCHMARK_SCRIPT");
  if (!script) {
    std::fprintf(stderr, "fake_benchmark: FAKE_BENCHMARK_SCRIPT is not set\n");
    return 64;
  }
  std::vector<std::string> lines;
  {
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) lines.push_back(line);
  }
  const std::string count_path = std::string(script) + ".count";
  int count = 0;
  {
    std::ifstream in(count_path);
    in >> count;
  }
  std::ofstream(count_path) << count + 1;
  if (lines.empty()) return 65;
  std::istringstream words(lines[size_t(count) % lines.size()]);
  std::string kind;
  words >> kind;
  std::vector<std::string> values;
  for (std::string w; words >> w;) values.push_back(w);

  const variant own = {screen_layout::console_benchmark_language, "", ""};
  if (kind == "console" && values.size() == 3) {
    console_screen(values, own);
  } else if (kind == "port" && values.size() == 4) {
    console_screen({values.begin() + 1, values.end()}, {values[0], "", ""});
  } else if (kind == "reworded" && values.size() == 5) {
    console_screen({values.begin() + 2, values.end()}, {own.language, values[0], values[1]});
  } else if (kind == "nofigures") {
    console_screen({}, own);
  } else if (kind == "drawing" && values.size() == 11) {
    drawing_screen(values);
  } else if (kind == "garbage") {
    clear_screen();
    at(0, 0, "Performance-Test: Programmiersprache Korell");
    at(4, 0, "x\370\210\200\200\200y \377\376 \xC3(");
    flush();
    return values.empty() ? 1 : std::atoi(values[0].c_str());
  } else if (kind == "nowindow" && values.size() == 3) {
    clear_screen();
    at(0, 0, "Performance-Test: Programmiersprache Vantor");
    for (int t = 0; t < 3; ++t) {
      at(4 + t, 0, "[ ok ]   " + std::string(console_lines[t]));
      at(4 + t, 65, "[           ]");
      right_aligned(4 + t, 73, values[t], " ms");
    }
    at(14, 0, "Das Fenster konnte nicht geöffnet werden.");
    flush();
    return 1;
  } else if (kind == "counting") {
    // A terminal may be read in the middle of one of these writes: a reader that is slower than
    // the fake finds the pseudo-terminal full and takes its bytes cut anywhere, also inside a
    // number. Written in place, a half-written 1080 over 1079 reads 1089, a number the fake
    // never wrote. So each number is written so that no cut lets the bottom overtake the top:
    // the top right-aligned in a field of fixed width, where a half-written number lies between
    // the old one and the new one; the bottom blanked first, where a half-written number is at
    // most the new one.
    const int width = 20;
    clear_screen();
    for (unsigned long n = 1;; ++n) {
      const std::string digits = std::to_string(n);
      at(0, 0, std::string(size_t(width) - digits.size(), ' ') + digits);
      at(20, 0, std::string(size_t(width), ' '));
      at(20, 0, digits);
      flush();
    }
  } else if (kind == "early" || kind == "hang") {
    clear_screen();
    at(0, 0, "Performance-Test: Programmiersprache Korell");
    at(4, 0, "[ -> ]   " + std::string(console_lines[0]));
    flush();
    if (kind == "hang")
      for (;;) pause_ms(1000);
    return values.empty() ? 1 : std::atoi(values[0].c_str());
  } else if (kind == "parent" && can_start_itself) {
    return start_itself_and_hang(std::string(script) + ".child");
  } else {
    std::fprintf(stderr, "fake_benchmark: cannot read line %d of %s\n", count + 1, script);
    return 66;
  }
  return 0;
}
