// console_benchmark.exe as a user meets it under Wine: in a real pseudo-terminal read back by a
// terminal emulator, started alone and from the command interpreter (which shares its console),
// with its output redirected, in a small terminal, and interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "wine_session.h"

namespace {

// Generous bounds: the workloads take seconds, Wine starts slowly, and the machine is shared.
constexpr int run_ms = 240000;
constexpr int start_ms = 60000;
constexpr int end_ms = 30000;

const std::string heading = "Performance-Test: Programmiersprache Korell";
const std::string closing = "Abgeschlossen!   ---Beenden mit beliebiger Taste---";
const char* const descriptions[3] = {
    "Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen",
    "Test 2: Gleitkommazahl von 0 bis 1.000.000 hochzählen",
    "Test 3: Stringinhalt 100.000.000 mal ändern",
};

struct placed_text {
  int row, col, fg;
  std::string text;
};

// The whole screen for the given markers ("  ", "->", "ok") and result fields (nine
// characters, or empty while no result is written).
std::vector<placed_text> expected_screen(const std::vector<std::string>& marks,
                                         const std::vector<std::string>& results, bool closed) {
  std::vector<placed_text> out = {
      {0, 0, 7, heading},
      {1, 0, 7, std::string(60, '-')},
      {13, 0, 7, "zu Test 2: die Schrittweite ist 0,001"},
  };
  for (int t = 0; t < 3; ++t) {
    int row = 4 + t;
    out.push_back({row, 0, 7, "[ "});
    out.push_back({row, 2, marks[t] == "  " ? 7 : 10, marks[t]});
    out.push_back({row, 4, 7, " ]   " + std::string(descriptions[t])});
    out.push_back({row, 67, 7, "["});
    if (results[t].empty())
      out.push_back({row, 68, 7, std::string(9, ' ')});
    else
      out.push_back({row, 68, 14, results[t]});
    out.push_back({row, 77, 7, "]"});
  }
  if (closed) out.push_back({8, 9, 10, closing});
  return out;
}

// Wine's console shows light grey on black, the console's default, in the terminal's default
// colours; every other colour as itself.
bool shows_as(int terminal_colour, int console_colour, bool foreground) {
  int default_colour = foreground ? 7 : 0;
  return terminal_colour == console_colour ||
         (terminal_colour == -1 && console_colour == default_colour);
}

// Every placed text at its place in its colour on black, and every other cell blank: nothing
// lands outside the 79 x 20 console, and "ä" is one cell showing U+00E4.
void expect_screen(const pty_session& s, const std::vector<placed_text>& texts) {
  std::vector<std::vector<std::string>> cells(s.rows(), std::vector<std::string>(s.cols(), " "));
  for (const auto& t : texts) {
    size_t k = 0;
    for (int c = t.col; k < t.text.size() && c < s.cols(); ++c) {
      size_t n = 1;
      while (k + n < t.text.size() && (t.text[k + n] & 0xC0) == 0x80) ++n;
      cells[t.row][c] = t.text.substr(k, n);
      k += n;
      if (!shows_as(s.fg_at(t.row, c), t.fg, true) || !shows_as(s.bg_at(t.row, c), 0, false))
        ADD_FAILURE() << "row " << t.row << " col " << c << " of \"" << t.text << "\": colour "
                      << s.fg_at(t.row, c) << " on " << s.bg_at(t.row, c) << ", expected "
                      << t.fg << " on black";
    }
  }
  for (int r = 0; r < s.rows(); ++r) {
    std::string expected;
    for (const auto& cell : cells[r]) expected += cell;
    EXPECT_EQ(s.row_text(r), expected) << "row " << r;
  }
}

std::vector<std::string> results_on_screen(const pty_session& s) {
  const std::regex result(R"( {0,5}[0-9]{1,6} ms)");
  std::vector<std::string> results;
  for (int row : {4, 5, 6}) {
    results.push_back(s.text_at(row, 68, 9));
    EXPECT_TRUE(std::regex_match(results.back(), result)) << results.back();
  }
  return results;
}

bool screen_contains(const pty_session& s, const std::string& text) {
  for (int r = 0; r < s.rows(); ++r)
    if (s.row_text(r).find(text) != std::string::npos) return true;
  return false;
}

TEST(console_benchmark_exe, whole_run_in_a_terminal) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));

  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  if (s.text_at(4, 68, 9) == "         ") {  // still in test 1
    expect_screen(s, expected_screen({"->", "  ", "  "}, {"", "", ""}, false));
    EXPECT_FALSE(s.cursor_visible());
  } else {
    ADD_FAILURE() << "test 1 ended before its screen could be read: " << s.row_text(4);
  }

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  expect_screen(s, expected_screen({"ok", "ok", "ok"}, results_on_screen(s), true));

  // It waits for a key, with the cursor hidden.
  EXPECT_FALSE(s.wait_exit(1000));
  EXPECT_FALSE(s.cursor_visible());
  s.send("x");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  // The results stay; the cursor is shown again below the lowest row written.
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
}

// Started from cmd, which shares the console: the sizing clears what cmd had shown, and when
// the program ends cmd goes on below the results, in its own colours. The console's code page
// is set to 437 first, in which the UTF-8 bytes of "ä" would show as two other letters.
TEST(console_benchmark_exe, shares_the_console_with_cmd_and_gives_it_back) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_cmd_command("chcp 437 >NUL& echo vorher& PROGRAM & echo danach")));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  EXPECT_FALSE(screen_contains(s, "vorher")) << "the console was not cleared";
  EXPECT_EQ(s.text_at(0, 0, int(heading.size())), heading);
  for (int t = 0; t < 3; ++t)
    EXPECT_EQ(s.text_at(4 + t, 9, 60).find(descriptions[t]), 0u) << s.row_text(4 + t);

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  EXPECT_FALSE(s.wait_exit(1000));
  s.send(" ");
  ASSERT_TRUE(s.wait_for_text(14, 0, "danach", end_ms)) << s.row_text(14);
  // cmd's text comes in the console's own colour (light grey on black), not in the program's
  // last colour (light green), and the cursor is shown.
  EXPECT_TRUE(shows_as(s.fg_at(14, 0), 7, true)) << s.fg_at(14, 0);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_TRUE(s.wait_exit(end_ms));
}

// Started alone: under Wine, cmd ends at once on Ctrl+C and takes the console's screen with it.
TEST(console_benchmark_exe, ctrl_c_during_test_1_gives_the_console_back) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  EXPECT_FALSE(s.cursor_visible());
  s.send("\x03");
  ASSERT_TRUE(s.wait_exit(end_ms));  // Wine reports no status of its own for Ctrl+C
  EXPECT_EQ(s.text_at(4, 68, 9), std::string(9, ' ')) << "test 1 had already ended";
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_EQ(s.text_at(0, 0, int(heading.size())), heading);
}

std::string regex_literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\-])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Standard output a file and standard input at its end: the texts alone, in layout order, as
// the same UTF-8 bytes as the Linux edition writes; no wait for a key.
TEST(console_benchmark_exe, output_to_a_file_and_input_at_end) {
  std::string file = ::testing::TempDir() + "console_benchmark_exe_output.txt";
  pty_session s(79, 20);
  std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" </dev/null", "sh"};
  for (const auto& arg : wine_command()) argv.push_back(arg);
  ASSERT_TRUE(s.start(argv, {}, file));
  ASSERT_TRUE(s.wait_exit(run_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);

  std::ifstream in(file, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  std::string text = got.str();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\033'), std::string::npos);

  std::string expected;
  for (const char* t :
       {"Performance-Test: Programmiersprache Korell",
        "------------------------------------------------------------",
        "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\xC3\xA4hlen", "[         ]",
        "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\xC3\xA4hlen", "[         ]",
        "[    ]   Test 3: Stringinhalt 100.000.000 mal \xC3\xA4ndern", "[         ]",
        "zu Test 2: die Schrittweite ist 0,001"})
    expected += regex_literal(t);
  for (int t = 0; t < 3; ++t) expected += regex_literal("->") + "ok" + "[ 0-9]{5}[0-9] ms";
  expected += regex_literal(closing);
  EXPECT_TRUE(std::regex_match(text, std::regex(expected))) << text;
  unlink(file.c_str());
}

// A terminal smaller than the layout: texts that do not fit are cut or refused, the run still
// ends with the closing line, waits for a key and ends with status 0.
TEST(console_benchmark_exe, small_terminal) {
  pty_session s(40, 10, /*accept_resize=*/false);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_until([&] { return screen_contains(s, "Abgeschlossen!"); }, run_ms));
  EXPECT_EQ(s.text_at(0, 0, 40), heading.substr(0, 40));
  EXPECT_FALSE(s.wait_exit(1000));
  s.send("q");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
}

// The terminal goes away during test 1: the program ends and leaves nothing running.
TEST(console_benchmark_exe, hangup_during_test_1_ends_it) {
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(wine_command()));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  s.signal(SIGHUP);
  EXPECT_TRUE(s.wait_exit(end_ms));
}

}  // namespace
