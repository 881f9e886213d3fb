// The pseudo-terminal session on Linux: the contract cases (program_session_contract.cpp) run
// against it, and here what only a pty has: what a program writes must read back as a terminal
// shows it (colours, cursor, resize), the line discipline and the input queue.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstring>

#include "program_session_contract.h"
#include "pty_session.h"

namespace {

session_system pty_system() {
  session_system s;
  s.name = "linux";
  s.fake = FAKE_BENCHMARK;
  s.type = [](program_session& session, const std::string& keys) {
    session.send(keys);
    return true;
  };
  s.typing_says_whether_taken = false;
  s.refusal = [](const program_session&) {
    return errno ? std::string(std::strerror(errno)) : std::string();
  };
  s.unstartable = {"/nonexistent/program", "", "/"};
  s.pid = [](const program_session& session) {
    return (long long)static_cast<const pty_session&>(session).pid();
  };
  s.runs = [](long long pid) { return kill(pid_t(pid), 0) == 0; };
  s.set_variable = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  return s;
}

INSTANTIATE_TEST_SUITE_P(pty_session, program_session_contract, ::testing::Values(pty_system()),
                         system_name);

struct colour_case {
  const char* sgr;  // what the program writes before "X"
  int fg;           // console colour expected back
  int bg;
};

TEST(pty_session, colours_read_back_as_console_numbers) {
  const colour_case cases[] = {
      {"", -1, -1},          {"\033[31m", 4, -1},    {"\033[32m", 2, -1},
      {"\033[34m", 1, -1},   {"\033[93m", 14, -1},   {"\033[92m", 10, -1},
      {"\033[37;40m", 7, 0}, {"\033[94;101m", 9, 12}, {"\033[36;43m", 3, 6},
  };
  std::string script;
  for (const auto& c : cases) script += std::string(c.sgr) + "X\033[0m";
  pty_session s(40, 5);
  ASSERT_TRUE(s.start({"printf", script}));
  ASSERT_TRUE(s.wait_exit(5000));
  for (int k = 0; k < int(sizeof cases / sizeof cases[0]); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(s.text_at(0, k, 1), "X");
    EXPECT_EQ(s.fg_at(0, k), cases[k].fg);
    EXPECT_EQ(s.bg_at(0, k), cases[k].bg);
  }
}

TEST(pty_session, resize_is_answered_only_when_accepted) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    pty_session s(30, 6, accept);
    // The shell reports the size the pty has after its own request.
    ASSERT_TRUE(s.start({"sh", "-c", "printf '\\033[8;20;79t'; read x; stty size"}));
    ASSERT_TRUE(s.wait_until([&] { return s.raw_output().find("t") != std::string::npos; }, 5000));
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.rows(), accept ? 20 : 6);
    EXPECT_EQ(s.cols(), accept ? 79 : 30);
    EXPECT_NE(s.raw_output().find(accept ? "20 79" : "6 30"), std::string::npos);
  }
}

TEST(pty_session, answers_cursor_position_report_and_tracks_cursor) {
  pty_session s(40, 10);
  // Moves to row 4 col 7 (1-based 5;8), asks where it is, and prints the answer it read.
  ASSERT_TRUE(s.start({"sh", "-c",
                       "stty raw -echo; printf '\\033[5;8H\\033[?25l\\033[6n'; "
                       "r=$(dd bs=1 count=6 2>/dev/null | od -An -c | tr -d ' '); "
                       "printf '\\033[1;1H%s' \"$r\""}));
  ASSERT_TRUE(s.wait_exit(5000));
  EXPECT_EQ(s.text_at(0, 0, 10), "033[5;8R  ");
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 8);
}

TEST(pty_session, exit_status_signal_and_typed_keys) {
  {
    pty_session s(20, 3);
    ASSERT_TRUE(s.start({"sh", "-c", "read x; exit $x"}));
    s.send("7\r");
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_TRUE(s.exited());
    EXPECT_EQ(s.exit_status(), 7);
    EXPECT_EQ(s.term_signal(), 0);
    termios t = s.pty_termios();
    EXPECT_TRUE(t.c_lflag & ICANON);
  }
  {
    pty_session s(20, 3);
    ASSERT_TRUE(s.start({"sleep", "30"}));
    s.send("\x03");  // Ctrl+C through the line discipline
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_FALSE(s.exited());
    EXPECT_EQ(s.term_signal(), SIGINT);
  }
}

}  // namespace

namespace {

TEST(pty_session, pen_and_unread_input_after_the_end) {
  pty_session s(20, 3);
  // Reads two of the typed bytes and leaves the rest to whoever reads next.
  ASSERT_TRUE(s.start({"sh", "-c",
                       "stty -echo -icanon; printf '\\033[93;41mR'; "
                       "dd bs=1 count=2 2>/dev/null >/dev/null"}));
  ASSERT_TRUE(s.wait_for_text(0, 0, "R", 5000));
  s.send("abcd");
  ASSERT_TRUE(s.wait_exit(5000));
  EXPECT_EQ(s.pen_fg(), 14);
  EXPECT_EQ(s.pen_bg(), 4);
  EXPECT_EQ(s.take_unread_input(), "cd");
  EXPECT_EQ(s.take_unread_input(), "");
}

}  // namespace
