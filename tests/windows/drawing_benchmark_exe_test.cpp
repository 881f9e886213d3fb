// drawing_benchmark.exe's console half as a user meets it under Wine: in a real pseudo-terminal
// of 80x24 read back by a terminal emulator. DISPLAY is unset, so the window cannot open and the
// closing prompt follows the console tests.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_session.h"
#include "wine_session.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 24;
constexpr int RUN_MS = 300000;
constexpr int SHORT_MS = 30000;

constexpr int GREY = 7;
constexpr int GREEN = 10;
constexpr int YELLOW = 14;
constexpr int BLACK = 0;

struct placed_text {
  int row;
  int col;
  const char* text;
};

const placed_text layout[] = {
    {0, 0, "Performance-Test: Programmiersprache Vantor"},
    {1, 0, "------------------------------------------------------------"},
    {4, 0, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\u00e4hlen"},
    {4, 65, "[           ]"},
    {5, 0, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\u00e4hlen"},
    {5, 65, "[           ]"},
    {6, 0, "[    ]   Test 3: Stringinhalt 100.000.000 mal \u00e4ndern"},
    {6, 65, "[           ]"},
    {7, 0, "[    ]   Grafik 1: direkt in die GUI zeichnen"},
    {7, 54, "[        ] [           ]"},
    {8, 0, "[    ]   Grafik 2: in Backbuffer zeichnen"},
    {8, 54, "[        ] [           ]"},
    {9, 0, "[    ]   Grafik 3: in Backbuffer zeichnen (skaliert)"},
    {9, 54, "[        ] [           ]"},
    {10, 0, "[    ]   Grafik 4: in Backbuffer zeichnen (Rauschen)"},
    {10, 54, "[        ] [           ]"},
    {16, 0, "zu Test 2: die Schrittweite ist 0,001"},
    {17, 0, "FPS:       Darstellungen des kompletten Graphen pro Sekunde"},
    {18, 0, "W/s:       Werte die pro Sekunde geplottet werden"},
};

const char prompt[] = "Abgeschlossen!   ---Beenden mit Return-Taste---";

std::vector<std::string> cells_of(const std::string& text) {
  std::vector<std::string> cells;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) == 0x80 && !cells.empty())
      cells.back() += static_cast<char>(byte);
    else
      cells.emplace_back(1, static_cast<char>(byte));
  }
  return cells;
}

struct expected_screen {
  std::vector<std::vector<std::string>> cells;
  expected_screen() : cells(ROWS, std::vector<std::string>(COLS, " ")) {
    for (const placed_text& t : layout) put(t.row, t.col, t.text);
  }
  void put(int row, int col, const std::string& text) {
    for (const std::string& cell : cells_of(text)) cells[row][col++] = cell;
  }
  std::string row(int r) const {
    std::string text;
    for (const std::string& cell : cells[r]) text += cell;
    return text;
  }
};

void expect_screen(const pty_session& s, const expected_screen& want) {
  for (int r = 0; r < ROWS; ++r) EXPECT_EQ(s.row_text(r), want.row(r)) << "row " << r;
}

// Wine's console shows light grey on black, the console's default, in the terminal's default
// colours; every other colour as itself.
bool shows_as(int terminal_colour, int console_colour, bool foreground) {
  int default_colour = foreground ? GREY : BLACK;
  return terminal_colour == console_colour ||
         (terminal_colour == -1 && console_colour == default_colour);
}

void expect_colours(const pty_session& s, int row, int col, int length, int fg,
                    const char* what) {
  for (int c = col; c < col + length; ++c) {
    EXPECT_TRUE(shows_as(s.fg_at(row, c), fg, true))
        << what << " at row " << row << " column " << c << ": colour " << s.fg_at(row, c);
    EXPECT_TRUE(shows_as(s.bg_at(row, c), BLACK, false))
        << what << " at row " << row << " column " << c << ": background " << s.bg_at(row, c);
  }
}

std::string expect_duration(const pty_session& s, int row) {
  EXPECT_EQ(s.text_at(row, 74, 4), " ms]") << "row " << row;
  int first = 73;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(s.text_at(row, first - 1, 1)[0])))
    --first;
  std::string digits = s.text_at(row, first, 74 - first);
  EXPECT_FALSE(digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])))
      << "no duration ending in column 73 on row " << row << ": " << s.row_text(row);
  EXPECT_TRUE(digits == "0" || digits[0] != '0') << "leading zero: " << digits;
  expect_colours(s, row, first, 77 - first, YELLOW, "duration");
  return digits;
}

class DrawingBenchmarkExe : public ::testing::Test {
 protected:
  pty_session s{COLS, ROWS};

  void start(const std::string& stdout_path = "") {
    ASSERT_TRUE(s.start(wine_command(), {"DISPLAY", "WAYLAND_DISPLAY"}, stdout_path));
  }
  void wait_for_test_1() { ASSERT_TRUE(s.wait_for_text(4, 2, "->", RUN_MS)) << s.row_text(4); }
  void wait_for_prompt() {
    ASSERT_TRUE(s.wait_for_text(12, 9, prompt, RUN_MS)) << s.row_text(12);
  }
};

TEST_F(DrawingBenchmarkExe, LaysOutTheScreenAndMarksTest1WhileItRuns) {
  start();
  wait_for_test_1();
  expected_screen want;
  want.put(4, 2, "->");
  expect_screen(s, want);
  for (const placed_text& t : layout) {
    int length = static_cast<int>(cells_of(t.text).size());
    if (t.row == 4 && t.col == 0) {
      expect_colours(s, 4, 0, 2, GREY, t.text);
      expect_colours(s, 4, 4, length - 4, GREY, t.text);
    } else {
      expect_colours(s, t.row, t.col, length, GREY, t.text);
    }
  }
  expect_colours(s, 4, 2, 2, GREEN, "running marker");
  EXPECT_FALSE(s.cursor_visible());
}

TEST_F(DrawingBenchmarkExe, ShowsResultsThenTakesInvisibleInputUntilReturn) {
  start();
  wait_for_prompt();

  expected_screen want;
  for (int row = 4; row <= 6; ++row) {
    want.put(row, 2, "ok");
    std::string digits = expect_duration(s, row);
    want.put(row, 74 - static_cast<int>(digits.size()), digits + " ms");
  }
  want.put(12, 9, prompt);
  expect_screen(s, want);  // rows 7 to 10 keep empty brackets: no window opened
  for (int row = 4; row <= 6; ++row) expect_colours(s, row, 2, 2, GREEN, "ok");
  expect_colours(s, 12, 9, 47, GREEN, "prompt");
  EXPECT_FALSE(s.cursor_visible());

  // Backspace at the very start does nothing; "abc" lands just after the prompt, black on black.
  s.send("\x7f");
  s.send("abc");
  ASSERT_TRUE(s.wait_for_text(12, 56, "abc", SHORT_MS)) << s.row_text(12);
  EXPECT_EQ(s.text_at(12, 9, 47), prompt);
  expect_colours(s, 12, 56, 3, BLACK, "typed text");

  s.send("\x7f");
  ASSERT_TRUE(s.wait_for_text(12, 56, "ab ", SHORT_MS)) << s.row_text(12);

  // Up to column 78 only: 21 more characters fit after "ab", the rest are ignored. The
  // Backspace after them shows that all of them have been read.
  s.send(std::string(30, 'x'));
  s.send("\x7f");
  ASSERT_TRUE(s.wait_for_text(12, 56, "ab" + std::string(20, 'x') + "  ", SHORT_MS))
      << s.row_text(12);

  // Arrows and Escape are keys without a character to show; "ä" is one.
  s.send("\x1b[D\x1b[A\x1b");
  s.send("\xC3\xA4");
  ASSERT_TRUE(s.wait_for_text(12, 78, "\xC3\xA4 ", SHORT_MS)) << s.row_text(12);

  s.send("\r");
  ASSERT_TRUE(s.wait_exit(SHORT_MS));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  // The console is given back: results stay, the cursor is shown below them.
  EXPECT_EQ(s.text_at(0, 0, 43), layout[0].text);
  EXPECT_EQ(s.row_text(13), std::string(COLS, ' '));
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 19);
  EXPECT_EQ(s.cursor_col(), 0);
}

// Keys typed while the tests run wait in the console's input queue: a Return ends the final
// wait as soon as the prompt is shown.
TEST_F(DrawingBenchmarkExe, ReturnTypedDuringTheTestsEndsTheWaitAtOnce) {
  start();
  wait_for_test_1();
  s.send("\r");
  ASSERT_TRUE(s.wait_exit(RUN_MS));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.text_at(12, 9, 47), prompt);
  EXPECT_EQ(s.text_at(6, 2, 2), "ok");
}

// The console is the program's own whatever standard output is: nothing goes to the file.
TEST_F(DrawingBenchmarkExe, UsesItsConsoleEvenWhenStandardOutputIsAFile) {
  char path[] = "/tmp/drawing_benchmark_exe_stdout_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  start(path);
  wait_for_prompt();
  EXPECT_EQ(s.text_at(0, 0, 43), layout[0].text);
  s.send("\r");
  ASSERT_TRUE(s.wait_exit(SHORT_MS));
  EXPECT_EQ(s.exit_status(), 0);
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 0) << "the program wrote to standard output";
  std::fclose(f);
  unlink(path);
}

// Ctrl+C is left to the system: the process ends at once, nothing more is shown.
TEST_F(DrawingBenchmarkExe, CtrlCDuringTest1EndsTheProgram) {
  start();
  wait_for_test_1();
  s.send("\x03");
  ASSERT_TRUE(s.wait_exit(SHORT_MS));  // Wine reports no status of its own for Ctrl+C
  EXPECT_EQ(s.text_at(4, 2, 2), "->");
  EXPECT_EQ(s.text_at(12, 9, 14), std::string(14, ' '));
  EXPECT_TRUE(s.cursor_visible());
}

// A console smaller than the layout: positions outside it are refused and texts land
// elsewhere, but the run goes on and a Return still ends it with status 0.
TEST(DrawingBenchmarkExeSmall, SmallConsoleStillEndsOnReturn) {
  pty_session s(40, 10, /*accept_resize=*/false);
  ASSERT_TRUE(s.start(wine_command(), {"DISPLAY", "WAYLAND_DISPLAY"}));
  ASSERT_TRUE(s.wait_for_text(0, 0, "Performance-Test: Programmiersprache Va", RUN_MS))
      << s.row_text(0);
  s.send("\r");
  ASSERT_TRUE(s.wait_exit(RUN_MS));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.cursor_visible());
}

// The terminal goes away during test 1: the program ends and leaves nothing running.
TEST_F(DrawingBenchmarkExe, HangupDuringTest1EndsIt) {
  start();
  wait_for_test_1();
  s.signal(SIGHUP);
  EXPECT_TRUE(s.wait_exit(SHORT_MS));
}

// Without any console to show (no terminal, no display) the program says so on standard error
// and ends with status 1 instead of waiting for a Return nobody can type.
TEST(DrawingBenchmarkExeWithoutConsole, SaysSoAndEndsWithStatus1) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err[1], 2);
    close(err[0]);
    unsetenv("DISPLAY");
    std::vector<std::string> argv = wine_command();
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(err[1]);
  std::string err_text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) err_text.append(buffer, size_t(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err_text.find("no console"), std::string::npos) << err_text;
}

}  // namespace
