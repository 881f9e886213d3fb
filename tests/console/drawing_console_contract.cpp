// drawing_benchmark's console contract, once for every edition (see drawing_console_contract.h):
// the layout while test 1 runs, the results and the invisible input at the closing prompt, and
// a Return typed during the tests.
#include "drawing_console_contract.h"

#include <termios.h>

void drawing_console_contract::start() {
  ASSERT_TRUE(s.start(edition().command, {"DISPLAY", "WAYLAND_DISPLAY"}));
}

void drawing_console_contract::wait_for_test_1() {
  ASSERT_TRUE(s.wait_for_text(4, 2, "->", edition().run_ms)) << s.row_text(4);
}

void drawing_console_contract::wait_for_prompt() {
  ASSERT_TRUE(s.wait_for_text(12, 9, drawing_prompt, edition().run_ms)) << s.row_text(12);
}

void drawing_console_contract::expect_given_back() {
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.text_at(0, 0, 43), drawing_layout[0].text);
  if (!edition().drives_the_terminal) return;
  termios t = s.pty_termios();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
}

TEST_P(drawing_console_contract, lays_out_the_screen_and_marks_test_1_while_it_runs) {
  start();
  wait_for_test_1();
  // "->" is printed before test 1 is timed and "ok" only after: it shows while the loop runs.
  expect_test_1_running(s, edition().colours);
}

TEST_P(drawing_console_contract, shows_results_then_takes_invisible_input_until_return) {
  const colour_reading colours = edition().colours;
  start();
  wait_for_prompt();

  expect_closing_prompt(s, colours);
  for (int row = 7; row <= 10; ++row)
    expect_colours(s, colours, row, 0, 6, GREY, BLACK, "marker");
  EXPECT_FALSE(s.cursor_visible());

  // Backspace at the very start does nothing: the prompt's last "-" stays and "abc" lands just
  // after it, black on black.
  s.send("\x7f");
  s.send("abc");
  ASSERT_TRUE(s.wait_for_text(12, 56, "abc", edition().short_ms)) << s.row_text(12);
  EXPECT_EQ(s.text_at(12, 9, 47), drawing_prompt);
  expect_colours(s, colours, 12, 56, 3, BLACK, BLACK, "typed text");
  EXPECT_FALSE(s.cursor_visible());

  // Backspace takes the last character back.
  s.send("\x7f");
  ASSERT_TRUE(s.wait_for_text(12, 56, "ab ", edition().short_ms)) << s.row_text(12);

  // Up to column 78 only: 21 more characters fit after "ab", the rest are ignored. The
  // Backspace after them shows that all of them have been read.
  s.send(std::string(30, 'x'));
  s.send("\x7f");
  ASSERT_TRUE(s.wait_for_text(12, 56, "ab" + std::string(20, 'x') + "  ", edition().short_ms))
      << s.row_text(12);

  // Arrows (and Escape) are keys without a character to show.
  s.send(edition().keys_without_character);
  s.send(edition().character);
  ASSERT_TRUE(s.wait_for_text(12, 78, edition().character + " ", edition().short_ms))
      << s.row_text(12);

  s.send("\r");
  ASSERT_TRUE(s.wait_exit(edition().short_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back();
  // Return moved on to row 13, which stays empty; the shell's prompt starts below the lowest
  // row of the results.
  EXPECT_EQ(s.row_text(13), std::string(DRAWING_COLS, ' '));
  EXPECT_EQ(s.cursor_row(), 19);
  EXPECT_EQ(s.cursor_col(), 0);
}

// Keys typed while the tests run wait (in the terminal, or in the console's input queue): a
// Return ends the final wait as soon as the prompt is shown.
TEST_P(drawing_console_contract, return_typed_during_the_tests_ends_the_wait_at_once) {
  start();
  wait_for_test_1();
  s.send("\r");
  ASSERT_TRUE(s.wait_exit(edition().run_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.text_at(12, 9, 47), drawing_prompt);
  EXPECT_EQ(s.text_at(6, 2, 2), "ok");
  expect_given_back();
}
