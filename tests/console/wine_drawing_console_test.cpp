// drawing_benchmark.exe's console half as a user meets it under Wine: in a real pseudo-terminal
// of 80x24 read back by a terminal emulator. DISPLAY is unset, so the window cannot open and the
// closing prompt follows the console tests. The contract of every edition
// (drawing_console_contract.cpp) runs against the Windows program here; this file keeps what only
// its console has: standard output a file, Ctrl+C left to the system, a small console, a
// hang-up, no console at all.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing_console_contract.h"
#include "wine_session.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 24;
constexpr int RUN_MS = 300000;
constexpr int SHORT_MS = 30000;

// Wine's console shows light grey on black, the console's default, in the terminal's default
// colours.
constexpr colour_reading colours = colour_reading::console_defaults;

INSTANTIATE_TEST_SUITE_P(wine, drawing_console_contract,
                         ::testing::Values(drawing_edition{"drawing_benchmark_exe", wine_command(),
                                                           RUN_MS, SHORT_MS, colours,
                                                           "\x1b[D\x1b[A\x1b", "\xC3\xA4",
                                                           false}),
                         edition_name);

class DrawingBenchmarkExe : public ::testing::Test {
 protected:
  pty_session s{COLS, ROWS};

  void start(const std::string& stdout_path = "") {
    ASSERT_TRUE(s.start(wine_command(), {"DISPLAY", "WAYLAND_DISPLAY"}, stdout_path));
  }
  void wait_for_test_1() { ASSERT_TRUE(s.wait_for_text(4, 2, "->", RUN_MS)) << s.row_text(4); }
  void wait_for_prompt() {
    ASSERT_TRUE(s.wait_for_text(12, 9, drawing_prompt, RUN_MS)) << s.row_text(12);
  }
};

// The console is the program's own whatever standard output is: nothing goes to the file.
TEST_F(DrawingBenchmarkExe, UsesItsConsoleEvenWhenStandardOutputIsAFile) {
  char path[] = "/tmp/drawing_benchmark_exe_stdout_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  start(path);
  wait_for_prompt();
  EXPECT_EQ(s.text_at(0, 0, 43), drawing_layout[0].text);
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
