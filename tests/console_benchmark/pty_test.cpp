// console_benchmark as a user meets it: in a real pseudo-terminal read back by a terminal
// emulator, with its output redirected, and ended by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_screens.h"
#include "pty_session.h"

namespace {

const std::string program = CONSOLE_BENCHMARK_PATH;

// Generous bounds: the workloads take seconds, and the machine is shared.
constexpr int run_ms = 180000;
constexpr int start_ms = 30000;
constexpr int end_ms = 20000;

// The program sets every colour it uses, so each must show as itself.
constexpr colour_reading colours = colour_reading::exact;

const std::string& closing = console_benchmark_closing;

// Fills the terminal with other text first, then becomes the program: what the program shows
// must replace it all.
std::vector<std::string> after_junk(int lines) {
  return {"sh", "-c",
          "i=0; while [ $i -lt " + std::to_string(lines) +
              " ]; do printf 'junk %02d ################################################\\r\\n' $i; "
              "i=$((i+1)); done; printf 'junk'; exec \"$0\"",
          program};
}

bool given_back(const pty_session& s) {
  termios t = s.pty_termios();
  return s.cursor_visible() && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && s.pen_fg() == -1 &&
         s.pen_bg() == -1;
}

TEST(console_benchmark_pty, whole_run_in_a_terminal) {
  // Starts larger than the program wants: it asks for 79x20 itself.
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(after_junk(29)));

  ASSERT_TRUE(s.wait_for_text(4, 2, "->", start_ms)) << s.row_text(4);
  EXPECT_EQ(s.cols(), 79);
  EXPECT_EQ(s.rows(), 20);
  expect_console_benchmark_test_1_running(s, colours);

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, run_ms)) << s.row_text(8);
  expect_screen(s, colours,
                console_benchmark_screen({"ok", "ok", "ok"}, results_on_screen(s), true));

  // It waits for a key, with the cursor hidden and keys neither echoed nor line-buffered.
  EXPECT_FALSE(s.wait_exit(500));
  EXPECT_FALSE(s.cursor_visible());
  termios waiting = s.pty_termios();
  EXPECT_FALSE(waiting.c_lflag & ICANON);
  EXPECT_FALSE(waiting.c_lflag & ECHO);

  // An arrow key: several bytes, none of which may be left for the shell.
  s.send("\033[A");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(given_back(s));
  EXPECT_EQ(s.take_unread_input(), "");
  // The results stay, and the shell continues below the last row written.
  EXPECT_EQ(s.text_at(0, 0, 43), "Performance-Test: Programmiersprache Korell");
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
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
  std::string file = ::testing::TempDir() + "console_benchmark_nohup.txt";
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

// Output that cannot be written: the run ends as usual, then says so and ends with 1.
TEST(console_benchmark_pty, output_that_cannot_be_written_ends_with_status_1) {
  struct output_case {
    const char* name;
    std::string command;
  };
  const output_case cases[] = {
      {"full disk", "exec \"$0\" >/dev/full </dev/null"},
      {"closed standard output", "exec \"$0\" >&- </dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty_session s(79, 20);
    ASSERT_TRUE(s.start({"sh", "-c", c.command, program}));
    ASSERT_TRUE(s.wait_exit(run_ms));
    EXPECT_TRUE(s.exited()) << "ended by signal " << s.term_signal();
    EXPECT_EQ(s.exit_status(), 1);
    EXPECT_NE(s.raw_output().find("console_benchmark: the results could not be written"),
              std::string::npos)
        << s.raw_output();
  }
}

TEST(console_benchmark_pty, small_terminal_that_ignores_the_resize) {
  pty_session s(40, 10, /*accept_resize=*/false);
  ASSERT_TRUE(s.start({program}));
  // Positions beyond the screen are refused, so texts land elsewhere; the run still ends at
  // the closing line and waits for a key.
  ASSERT_TRUE(s.wait_until([&] { return screen_contains(s, "Abgeschlossen!"); }, run_ms));
  EXPECT_EQ(s.text_at(0, 0, 40), "Performance-Test: Programmiersprache Kor");
  EXPECT_FALSE(s.wait_exit(300));
  s.send("q");
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.cols(), 40);
  EXPECT_EQ(s.rows(), 10);
  EXPECT_TRUE(given_back(s));
}

TEST(console_benchmark_pty, output_to_a_file_and_input_at_end) {
  std::string file = ::testing::TempDir() + "console_benchmark_output.txt";
  pty_session s(79, 20);
  // Standard input at its end, standard output a file, standard error still the terminal.
  ASSERT_TRUE(s.start({"sh", "-c", "exec \"$0\" </dev/null", program}, {}, file));
  ASSERT_TRUE(s.wait_exit(run_ms));  // ends by itself: no key to wait for
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.raw_output(), "") << "nothing belongs on the terminal";

  expect_console_benchmark_file(file);
  unlink(file.c_str());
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
