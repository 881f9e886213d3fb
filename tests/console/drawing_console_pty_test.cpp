// drawing_benchmark as a user meets it on Linux: run in a real pseudo-terminal of 80x24 and
// read back through a terminal emulator. DISPLAY is unset, so no window opens and the closing
// prompt follows the console tests. The contract of every edition (drawing_console_contract.cpp)
// runs against the Linux program here; this file keeps what only a POSIX terminal has: a
// repaint after a resize, a hang-up ignored with nohup, standard output a file, signals, no
// terminal at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drawing_console_contract.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 24;
// Generous: the three console tests take seconds, more on a busy machine.
constexpr int RUN_MS = 300000;
constexpr int SHORT_MS = 20000;

// The program sets every colour it uses, so each must show as itself.
constexpr colour_reading colours = colour_reading::exact;

INSTANTIATE_TEST_SUITE_P(pty, drawing_console_contract,
                         ::testing::Values(drawing_edition{"drawing_benchmark",
                                                           {DRAWING_BENCHMARK_PATH}, RUN_MS,
                                                           SHORT_MS, colours, "\x1b[D\x1b[A", "y",
                                                           true}),
                         edition_name);

void expect_terminal_given_back(const pty_session& s) {
  EXPECT_TRUE(s.cursor_visible());
  struct termios t = s.pty_termios();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  // The results stay on the screen.
  EXPECT_EQ(s.text_at(0, 0, 43), drawing_layout[0].text);
}

// A new empty file for the program's output; the name is returned and removed at the end.
struct temp_file {
  std::string path;
  explicit temp_file(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path = name.data();
  }
  ~temp_file() { unlink(path.c_str()); }
  std::string text() const {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
  }
};

class DrawingBenchmarkInPty : public ::testing::Test {
 protected:
  pty_session s{COLS, ROWS};

  void start(const std::string& stdout_path = "") {
    ASSERT_TRUE(s.start({DRAWING_BENCHMARK_PATH}, {"DISPLAY", "WAYLAND_DISPLAY"}, stdout_path));
  }
  void wait_for_test_1() {
    ASSERT_TRUE(s.wait_for_text(4, 2, "->", RUN_MS)) << s.row_text(4);
  }
  void wait_for_prompt() {
    ASSERT_TRUE(s.wait_for_text(12, 9, drawing_prompt, RUN_MS)) << s.row_text(12);
  }
};

// At the closing prompt, another program writes over the screen and the terminal changes its
// size: the program draws its screen again at once, what was typed included (still invisible),
// and the input goes on where it was. A Return typed right after an Escape ends it.
TEST_F(DrawingBenchmarkInPty, RepaintsAtThePromptAfterAResizeAndReturnAfterEscapeEnds) {
  start();
  wait_for_prompt();
  s.send("ab");
  ASSERT_TRUE(s.wait_for_text(12, 56, "ab", SHORT_MS)) << s.row_text(12);

  drawing_screen want = drawing_results_screen(s, colours);
  want.put(12, 56, "ab");

  s.write_to_terminal("\x1b[1;1H\x1b[0mwall: system going down\x1b[13;57Hstray");
  s.pump(200);
  ASSERT_EQ(s.text_at(0, 0, 4), "wall");
  s.resize(COLS, ROWS + 2);
  ASSERT_TRUE(s.wait_until([&] { return s.text_at(0, 0, 4) != "wall"; }, SHORT_MS));
  s.pump(200);
  expect_screen(s, want);
  expect_colours(s, colours, 12, 9, 47, GREEN, BLACK, "prompt");
  expect_colours(s, colours, 12, 56, 2, BLACK, BLACK, "typed text");
  EXPECT_FALSE(s.cursor_visible());

  s.send("c");
  ASSERT_TRUE(s.wait_for_text(12, 56, "abc", SHORT_MS)) << s.row_text(12);
  s.send("\x1b\r");
  ASSERT_TRUE(s.wait_exit(SHORT_MS)) << "the Return after Escape was swallowed";
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  expect_terminal_given_back(s);
}

// nohup drawing_benchmark, and the terminal goes away during the tests: the run goes on to its
// end, then says on standard error that the console did not show the results, with status 1.
TEST_F(DrawingBenchmarkInPty, AConsoleThatStopsTakingOutputEndsWithStatus1) {
  temp_file errors("drawing_benchmark_stderr");
  ASSERT_TRUE(s.start({"sh", "-c", "trap '' HUP; exec \"$0\" 2>\"$1\"", DRAWING_BENCHMARK_PATH,
                       errors.path},
                      {"DISPLAY", "WAYLAND_DISPLAY"}));
  wait_for_test_1();
  s.hang_up();
  ASSERT_TRUE(s.wait_exit(RUN_MS));
  EXPECT_TRUE(s.exited()) << "ended by signal " << s.term_signal();
  EXPECT_EQ(s.exit_status(), 1);
  EXPECT_NE(errors.text().find("the results could not be written"), std::string::npos)
      << errors.text();
}

TEST_F(DrawingBenchmarkInPty, UsesTheTerminalEvenWhenStandardOutputIsAFile) {
  temp_file output("drawing_benchmark_stdout");
  start(output.path);
  wait_for_test_1();
  drawing_screen want;
  want.put(4, 2, "->");
  expect_screen(s, want);
  s.signal(SIGTERM);
  ASSERT_TRUE(s.wait_exit(SHORT_MS));
  expect_terminal_given_back(s);
  EXPECT_EQ(output.text(), "") << "the program wrote to standard output";
}

struct interruption {
  const char* name;
  const char* keys;  // typed, or nullptr
  int sent_signal;   // sent, or 0
  int ending_signal;
};

class InterruptedInPty : public DrawingBenchmarkInPty,
                         public ::testing::WithParamInterface<interruption> {};

TEST_P(InterruptedInPty, EndsByTheSignalAndGivesTheTerminalBack) {
  const interruption& k = GetParam();
  start();
  wait_for_test_1();
  if (k.keys) s.send(k.keys);
  if (k.sent_signal) s.signal(k.sent_signal);
  ASSERT_TRUE(s.wait_exit(SHORT_MS));
  EXPECT_EQ(s.term_signal(), k.ending_signal);
  expect_terminal_given_back(s);
  // Nothing more was shown after the interruption.
  EXPECT_EQ(s.text_at(4, 2, 2), "->");
  EXPECT_EQ(s.text_at(12, 9, 14), std::string(14, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InterruptedInPty,
    ::testing::Values(interruption{"ctrl_c", "\x03", 0, SIGINT},
                      interruption{"hangup", nullptr, SIGHUP, SIGHUP},
                      interruption{"terminate", nullptr, SIGTERM, SIGTERM},
                      interruption{"user_signal", nullptr, SIGUSR2, SIGUSR2},
                      interruption{"alarm", nullptr, SIGALRM, SIGALRM},
                      interruption{"cpu_limit", nullptr, SIGXCPU, SIGXCPU}),
    [](const ::testing::TestParamInfo<interruption>& info) {
      return std::string(info.param.name);
    });

// Without any terminal (a new session with no controlling terminal, no tty on any standard
// handle) the program says so on standard error and ends with status 1.
TEST(DrawingBenchmarkWithoutTerminal, SaysSoAndEndsWithStatus1) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    unsetenv("DISPLAY");
    execl(DRAWING_BENCHMARK_PATH, DRAWING_BENCHMARK_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  auto read_all = [](int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
  };
  std::string err_text = read_all(err[0]);
  std::string out_text = read_all(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err_text.find("terminal"), std::string::npos) << err_text;
  EXPECT_EQ(out_text, "");
}

}  // namespace
