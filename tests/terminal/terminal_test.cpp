// The terminal layer in a real pseudo-terminal: placement, colours, the right edge, refused
// positions, and the terminal given back on every way the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "pty_session.h"

namespace {

constexpr int kCols = 40;
constexpr int kRows = 12;

struct ready_probe {
  pty_session pty{kCols, kRows};
  ready_probe() {
    EXPECT_TRUE(pty.start({TERMINAL_PROBE_PATH}));
    EXPECT_TRUE(pty.wait_for_text(6, 0, "ready", 5000)) << pty.row_text(6);
  }
};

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
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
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

TEST(Terminal, CtrlCTypedAtTheKeyboardEndsTheProgramAndGivesTheTerminalBack) {
  ready_probe probe;
  pty_session& pty = probe.pty;
  pty.send("\x03");
  ASSERT_TRUE(pty.wait_exit(5000));
  EXPECT_EQ(pty.term_signal(), SIGINT);
  expect_given_back(pty);
}

}  // namespace
