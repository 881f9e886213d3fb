// console_benchmark's contract, once for every edition (see console_benchmark_contract.h): the
// whole run, output to a file, output that cannot be written, and a terminal smaller than the
// layout.
#include "console_benchmark_contract.h"

#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

std::vector<std::string> console_contract::through_shell(const std::string& line) const {
  std::vector<std::string> argv = {"sh", "-c", line, "sh"};
  argv.insert(argv.end(), edition().command.begin(), edition().command.end());
  return argv;
}

void console_contract::expect_given_back(const pty_session& s) const {
  EXPECT_TRUE(s.cursor_visible());
  if (!edition().drives_the_terminal) return;
  termios t = s.pty_termios();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_EQ(s.pen_fg(), -1);
  EXPECT_EQ(s.pen_bg(), -1);
}

namespace {

const std::string& heading = console_benchmark_heading;
const std::string& closing = console_benchmark_closing;

}  // namespace

TEST_P(console_contract, whole_run_in_a_terminal) {
  // Starts larger than the program wants, filled with other text first: what the program
  // shows must replace it all.
  pty_session s(100, 30);
  ASSERT_TRUE(s.start(through_shell(
      "i=0; while [ $i -lt 29 ]; do "
      "printf 'junk %02d ################################################\\r\\n' $i; "
      "i=$((i+1)); done; printf 'junk'; exec \"$@\"")));

  ASSERT_TRUE(s.wait_for_text(4, 2, "->", edition().start_ms)) << s.row_text(4);
  if (edition().drives_the_terminal) {
    EXPECT_EQ(s.cols(), 79);
    EXPECT_EQ(s.rows(), 20);
  }
  expect_console_benchmark_test_1_running(s, edition().colours);

  ASSERT_TRUE(s.wait_for_text(8, 9, closing, edition().run_ms)) << s.row_text(8);
  expect_screen(s, edition().colours,
                console_benchmark_screen({"ok", "ok", "ok"}, results_on_screen(s), true));

  // It waits for a key, with the cursor hidden (and, where it drives the terminal, keys
  // neither echoed nor line-buffered).
  EXPECT_FALSE(s.wait_exit(edition().watch_ms));
  EXPECT_FALSE(s.cursor_visible());
  if (edition().drives_the_terminal) {
    termios waiting = s.pty_termios();
    EXPECT_FALSE(waiting.c_lflag & ICANON);
    EXPECT_FALSE(waiting.c_lflag & ECHO);
  }

  s.send(edition().key);
  ASSERT_TRUE(s.wait_exit(edition().end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s);
  // Every byte of the key was read: none is left for the shell.
  if (edition().drives_the_terminal) {
    EXPECT_EQ(s.take_unread_input(), "");
  }
  // The results stay, and the shell continues below the last row written.
  EXPECT_EQ(s.text_at(0, 0, int(heading.size())), heading);
  EXPECT_EQ(s.text_at(8, 9, int(closing.size())), closing);
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 0);
}

// Standard output a file and standard input at its end: the texts alone, in layout order, as
// the same UTF-8 bytes on every edition; no wait for a key.
TEST_P(console_contract, output_to_a_file_and_input_at_end) {
  // The test's own file: two runs of the tests at once (two build folders) would otherwise write
  // one file, each at its own offset.
  std::string file = ::testing::TempDir() + "console_benchmark_" + edition().name + "_output." +
                     std::to_string(getpid()) + ".txt";
  pty_session s(79, 20);
  // Standard error stays the terminal.
  ASSERT_TRUE(s.start(through_shell("exec \"$@\" </dev/null"), {}, file));
  ASSERT_TRUE(s.wait_exit(edition().run_ms));  // ends by itself: no key to wait for
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  if (edition().drives_the_terminal) {
    EXPECT_EQ(s.raw_output(), "") << "nothing belongs on the terminal";
  }

  expect_console_benchmark_file(file);
  unlink(file.c_str());
}

// Results that could not be written are no success: with standard output on a full disk or
// closed, the run still ends as usual, then says so on standard error and ends with status 1.
TEST_P(console_contract, output_that_cannot_be_written_ends_with_status_1) {
  struct output_case {
    const char* name;
    const char* redirection;
  };
  const output_case cases[] = {
      {"full_disk", ">/dev/full"},
      {"closed", ">&-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err_file = ::testing::TempDir() + "console_benchmark_" + edition().name + "_" +
                           c.name + "." + std::to_string(getpid()) + ".err";
    pty_session s(100, 30);
    ASSERT_TRUE(s.start(through_shell(std::string("exec \"$@\" </dev/null 2>'") + err_file +
                                      "' " + c.redirection)));
    ASSERT_TRUE(s.wait_exit(edition().run_ms));
    EXPECT_TRUE(s.exited()) << "ended by signal " << s.term_signal();
    EXPECT_EQ(s.exit_status(), 1);
    std::ifstream err(err_file);
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_EQ(text.str().rfind("console_benchmark: the results could not be written (", 0), 0u)
        << "standard error: " << text.str();
    unlink(err_file.c_str());
  }
}

// A terminal smaller than the layout that ignores the request to resize: positions beyond the
// screen are refused and texts land elsewhere, but the run still ends with the closing line,
// waits for a key and ends with status 0.
TEST_P(console_contract, small_terminal_that_ignores_the_resize) {
  pty_session s(40, 10, /*accept_resize=*/false);
  ASSERT_TRUE(s.start(edition().command));
  ASSERT_TRUE(s.wait_until([&] { return screen_contains(s, "Abgeschlossen!"); },
                           edition().run_ms));
  EXPECT_EQ(s.text_at(0, 0, 40), heading.substr(0, 40));
  EXPECT_FALSE(s.wait_exit(edition().watch_ms));
  s.send("q");
  ASSERT_TRUE(s.wait_exit(edition().end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.cols(), 40);
  EXPECT_EQ(s.rows(), 10);
  expect_given_back(s);
}
