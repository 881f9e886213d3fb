// The terminal layer in a real pseudo-terminal: placement, colours, the right edge, refused
// positions, and the terminal given back on every way the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "pty_session.h"

namespace {

constexpr int kCols = 40;
constexpr int kRows = 12;

struct ready_probe {
  pty_session pty{kCols, kRows};
  explicit ready_probe(const std::vector<std::string>& argv = {TERMINAL_PROBE_PATH}) {
    EXPECT_TRUE(pty.start(argv));
    EXPECT_TRUE(pty.wait_for_text(6, 0, "ready", 5000)) << pty.row_text(6);
  }
};

// The probe's screen as it drew it, with the cursor hidden and keys raw: nothing of anybody
// else's output left on it.
void expect_probe_screen(const pty_session& pty) {
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(pty.text_at(0, c, 1), "#");
    EXPECT_EQ(pty.fg_at(0, c), c);
    EXPECT_EQ(pty.bg_at(0, c), 15 - c);
  }
  EXPECT_EQ(pty.text_at(0, 16, kCols - 16), std::string(kCols - 16, ' '));
  EXPECT_EQ(pty.row_text(1), std::string(kCols, ' '));
  EXPECT_EQ(pty.text_at(2, 0, 5), "Grüße");
  EXPECT_EQ(pty.text_at(3, kCols - 3, 3), "ABH");
  EXPECT_EQ(pty.row_text(4), std::string(kCols, ' '));
  EXPECT_EQ(pty.text_at(5, 10, 2), "xy");
  EXPECT_EQ(pty.text_at(6, 0, 5), "ready");
  EXPECT_EQ(pty.fg_at(6, 0), 14);
  for (int r = 7; r < kRows; ++r) EXPECT_EQ(pty.row_text(r), std::string(kCols, ' ')) << r;
  EXPECT_FALSE(pty.cursor_visible());
  EXPECT_EQ(pty.cursor_row(), 6);
  EXPECT_EQ(pty.cursor_col(), 5);
  struct termios settings = pty.pty_termios();
  EXPECT_FALSE(settings.c_lflag & ICANON);
  EXPECT_FALSE(settings.c_lflag & ECHO);
}

void expect_given_back(const pty_session& pty) {
  struct termios settings = pty.pty_termios();
  EXPECT_TRUE(settings.c_lflag & ICANON);
  EXPECT_TRUE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_iflag & IXON);
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.pen_fg(), -1);
  EXPECT_EQ(pty.pen_bg(), -1);
  // The shell's prompt goes below the lowest row written, at its start; the screen stays.
  EXPECT_EQ(pty.cursor_row(), 7);
  EXPECT_EQ(pty.cursor_col(), 0);
  EXPECT_EQ(pty.text_at(6, 0, 5), "ready");
  // Auto-wrap is on again: a long text written now wraps instead of piling up at the edge.
  EXPECT_NE(pty.raw_output().rfind("\x1b[?7h"), std::string::npos);
}

TEST(Terminal, ShowsTextAtItsPlaceInTheSixteenColours) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(pty.text_at(0, c, 1), "#");
    EXPECT_EQ(pty.fg_at(0, c), c);
    EXPECT_EQ(pty.bg_at(0, c), 15 - c);
  }
  EXPECT_EQ(pty.text_at(2, 0, 5), "Grüße");
  EXPECT_FALSE(pty.cursor_visible());
  struct termios settings = pty.pty_termios();
  EXPECT_FALSE(settings.c_lflag & ICANON);
  EXPECT_FALSE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_lflag & ISIG);
}

TEST(Terminal, LastColumnKeepsTheLastCharacterAndRefusedMovesLeaveThePosition) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  EXPECT_EQ(pty.text_at(3, kCols - 3, 3), "ABH");
  EXPECT_EQ(pty.row_text(4).find_first_not_of(' '), std::string::npos) << "nothing wrapped";
  EXPECT_EQ(pty.text_at(5, 10, 2), "xy");
}

TEST(Terminal, TracksWhereTheNextCharacterLands) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  // The real cursor stands behind "ready", and the layer says the same.
  EXPECT_EQ(pty.cursor_row(), 6);
  EXPECT_EQ(pty.cursor_col(), 5);
  pty.send("w");
  ASSERT_TRUE(pty.wait_for_text(7, 0, "at 5,6", 5000)) << pty.row_text(7);
}

TEST(Terminal, GivesTheTerminalBackAtANormalEnd) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  pty.send("q");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  expect_given_back(pty);
}

TEST(Terminal, GivesTheTerminalBackWhenASignalEndsTheProgram) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO, SIGPWR, SIGRTMIN,
                  SIGRTMIN + 5, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    ready_probe probe;
    pty_session& pty = probe.pty;
    pty.signal(sig);
    ASSERT_TRUE(pty.wait_exit(5000));
    EXPECT_FALSE(pty.exited());
    EXPECT_EQ(pty.term_signal(), sig) << "the process ends by the signal itself";
    expect_given_back(pty);
  }
}

// nohup, or a background job of a script: what the user's shell set up to be ignored stays
// ignored, and the program carries on.
TEST(Terminal, SignalsIgnoredAtStartStayIgnored) {
  ready_probe probe({"sh", "-c", "trap '' HUP INT QUIT TERM USR1 ALRM; exec \"$0\"",
                     TERMINAL_PROBE_PATH});
  pty_session& pty = probe.pty;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    pty.signal(sig);
    EXPECT_FALSE(pty.wait_exit(200));
  }
  pty.send("q");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  expect_given_back(pty);
}

// Ctrl+Z under a shell with job control: the shell gets the terminal back as it was and writes
// on it; after fg the program takes it again and draws its screen anew while it waits for a key.
TEST(Terminal, StopAndFgGiveBackThenRepaintTheScreen) {
  ready_probe probe({"bash", "-c",
                     "set -m; \"$0\"; echo shell-was-here; read line; fg; echo after-fg",
                     TERMINAL_PROBE_PATH});
  pty_session& pty = probe.pty;
  pty.send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(pty.wait_until(
      [&] {
        for (int r = 0; r < kRows; ++r)
          if (pty.row_text(r).find("shell-was-here") != std::string::npos) return true;
        return false;
      },
      5000));
  // Stopped: the shell has the terminal as it was found.
  EXPECT_FALSE(pty.exited());
  struct termios stopped = pty.pty_termios();
  EXPECT_TRUE(stopped.c_lflag & ICANON);
  EXPECT_TRUE(stopped.c_lflag & ECHO);
  EXPECT_TRUE(pty.cursor_visible());

  pty.send("go on\r");  // ends the shell's read; fg continues the program
  ASSERT_TRUE(pty.wait_until(
      [&] { return !pty.cursor_visible() && pty.row_text(7).find("go on") == std::string::npos; },
      5000));
  pty.pump(300);
  expect_probe_screen(pty);

  // It still works as before: keys arrive, and the end gives the terminal back.
  pty.send("w");
  ASSERT_TRUE(pty.wait_for_text(7, 0, "at 5,6", 5000)) << pty.row_text(7);
  pty.send("q");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_TRUE(pty.exited());
  EXPECT_EQ(pty.exit_status(), 0);
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_TRUE(pty.pty_termios().c_lflag & ICANON);
}

// Text of another program and a new size: while waiting for a key, the program draws its
// screen again at once, in the new size.
TEST(Terminal, ResizeRepaintsTheScreenWhileWaitingForAKey) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  pty.write_to_terminal("\x1b[1;1Hstray text\x1b[9;3Hmore stray text");
  pty.pump(200);
  ASSERT_EQ(pty.text_at(0, 0, 10), "stray text");
  pty.resize(kCols, kRows + 2);
  ASSERT_TRUE(pty.wait_until([&] { return pty.text_at(8, 2, 5) != "more "; }, 5000))
      << pty.row_text(8);
  pty.pump(200);
  expect_probe_screen(pty);

  // Larger: the same screen, nothing moved.
  pty.resize(kCols + 10, kRows + 4);
  pty.pump(500);
  EXPECT_EQ(pty.text_at(2, 0, 5), "Grüße");
  EXPECT_EQ(pty.text_at(6, 0, 5), "ready");
  EXPECT_EQ(pty.cursor_row(), 6);
  EXPECT_EQ(pty.cursor_col(), 5);
  pty.send("q");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_EQ(pty.exit_status(), 0);
}

TEST(Terminal, CtrlCTypedAtTheKeyboardEndsTheProgramAndGivesTheTerminalBack) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  pty.send("\x03");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_EQ(pty.term_signal(), SIGINT);
  expect_given_back(pty);
}

}  // namespace
