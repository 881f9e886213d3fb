// console_benchmark as a user meets it on Linux: the contract of every edition
// (console_benchmark_contract.cpp) run against the Linux program, and what only a POSIX terminal
// has: signals, a hang-up ignored with nohup, Ctrl+Z and fg, a closed pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_benchmark_contract.h"

namespace {

const std::string program = CONSOLE_BENCHMARK_PATH;

constexpr int run_ms = 180000;
constexpr int start_ms = 30000;
constexpr int end_ms = 20000;

// The program sets every colour it uses, so each must show as itself.
constexpr colour_reading colours = colour_reading::exact;

// An arrow key ends the final wait: several bytes, none of which may be left for the shell.
INSTANTIATE_TEST_SUITE_P(pty, console_contract,
                         ::testing::Values(console_edition{"console_benchmark", {program},
                                                           start_ms, run_ms, end_ms, 500, colours,
                                                           "\033[A", true}),
                         edition_name);

const std::string& closing = console_benchmark_closing;

bool given_back(const pty_session& s) {
  termios t = s.pty_termios();
  return s.cursor_visible() && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && s.pen_fg() == -1 &&
         s.pen_bg() == -1;
}

struct stop_case {
  const char* name;
  std::string typed;  // typed into the terminal, or empty
  int sent;           // sent to the process, or 0
  int ends_by;
};

TEST(console_benchmark_pty, ended_by_a_signal_during_test_1_gives_the_terminal_back) {
  const stop_case cases[] = {
      {"Ctrl+C", "\x03", 0, SIGINT},
      {"Ctrl+\\", "\x1c", 0, SIGQUIT},
      {"SIGTERM", "", SIGTERM, SIGTERM},
      {"SIGHUP", "", SIGHUP, SIGHUP},
      {"SIGALRM", "", SIGALRM, SIGALRM},
      {"SIGUSR1", "", SIGUSR1, SIGUSR1},
      {"SIGXCPU", "", SIGXCPU, SIGXCPU},
      {"SIGRTMIN", "", SIGRTMIN, SIGRTMIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty_session s(79, 20);
    ASSERT_TRUE(s.start({program}));
    ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms));
    EXPECT_FALSE(s.cursor_visible());
    if (!c.typed.empty()) s.send(c.typed);
    if (c.sent) s.signal(c.sent);
    ASSERT_TRUE(s.wait_exit(end_ms));
    EXPECT_FALSE(s.exited());
    EXPECT_EQ(s.term_signal(), c.ends_by);
    EXPECT_EQ(s.text_at(4, 2, 2), "->") << "test 1 had already ended";
    EXPECT_TRUE(given_back(s));
    EXPECT_EQ(s.text_at(0, 0, 43), "Performance-Test: Programmiersprache Korell");
  }
}

// nohup: a hang-up that the user's shell set to be ignored does not cut the run short.
TEST(console_benchmark_pty, hangup_ignored_at_start_lets_the_run_complete) {
  std::string file =
      ::testing::TempDir() + "console_benchmark_nohup." + std::to_string(getpid()) + ".txt";
  pty_session s(79, 20);
  ASSERT_TRUE(s.start({"sh", "-c", "trap '' HUP; exec \"$0\" </dev/null", program}, {}, file));
  s.pump(300);
  s.signal(SIGHUP);
  ASSERT_TRUE(s.wait_exit(run_ms));
  EXPECT_TRUE(s.exited()) << "ended by signal " << s.term_signal();
  EXPECT_EQ(s.exit_status(), 0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_NE(got.str().find(closing), std::string::npos) << got.str();
  unlink(file.c_str());
}

// Ctrl+Z during test 1 under a shell with job control, the shell writes its lines, fg: the
// test goes on, and with its next text the program draws its whole screen again.
TEST(console_benchmark_pty, stop_and_fg_during_test_1_repaint_the_screen) {
  pty_session s(79, 20);
  ASSERT_TRUE(s.start({"bash", "-c", "set -m; \"$0\"; echo shell-was-here; read line; fg",
                       program}));
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms));
  s.send("\x1a");
  ASSERT_TRUE(s.wait_until([&] { return screen_contains(s, "shell-was-here"); }, end_ms));
  EXPECT_TRUE(s.cursor_visible()) << "the shell has the terminal while the program is stopped";
  s.send("\r");

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  s.pump(200);
  std::vector<std::string> results;
  for (int row : {4, 5, 6}) results.push_back(s.text_at(row, 68, 9));
  expect_screen(s, colours, console_benchmark_screen({"ok", "ok", "ok"}, results, true));
  s.send("q");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_TRUE(given_back(s));
}

TEST(console_benchmark_pty, output_to_a_closed_pipe_ends_by_sigpipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);  // nobody will ever read
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(p[1], 1);
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(p[1]);
  // Bounded wait, so a program that went on regardless fails instead of hanging the suite.
  int status = 0;
  pid_t r = 0;
  for (int k = 0; k < 2000 && r == 0; ++k) {
    r = waitpid(pid, &status, WNOHANG);
    if (r == 0) usleep(10000);
  }
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running";
  }
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
