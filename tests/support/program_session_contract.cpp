// The program session's contract cases: see program_session_contract.h.
#include "program_session_contract.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

fake_script::fake_script(const std::string& name, const std::string& lines)
    : path(std::filesystem::absolute(name).string()) {
  std::ofstream(path) << lines;
  std::error_code ignored;
  std::filesystem::remove(path + ".count", ignored);
  std::filesystem::remove(path + ".child", ignored);
}

namespace {

// Generous bounds: Wine starts a program slowly, and the machine is shared (other test folders
// run at the same time). A bound only ends a wait that would otherwise hang.
constexpr int start_ms = 60000;
constexpr int end_ms = 10000;

}  // namespace

TEST_P(program_session_contract, reads_the_screen_sees_the_running_test_and_ends_on_the_key) {
  fake_script script("session_console.txt", "console 2211 5342 61\n");
  const auto owned = make_program_session(80, 24);
  program_session& s = *owned;
  ASSERT_TRUE(s.start({system().fake}, script.env()));
  // A test marked running on the way: the fake shows each "->" for 50 ms, the first one
  // together with the heading.
  ASSERT_TRUE(s.wait_for_text(0, 0, "Performance-Test", start_ms)) << s.row_text(0);
  ASSERT_TRUE(s.wait_for_text(8, 9, "Abgeschlossen!", start_ms)) << s.row_text(8);
  EXPECT_EQ(s.text_at(4, 68, 10), "  2211 ms]");
  EXPECT_EQ(s.text_at(5, 68, 10), "  5342 ms]");
  EXPECT_EQ(s.text_at(6, 68, 10), "    61 ms]");
  // UTF-8 of the screen's cells, one character a cell.
  EXPECT_EQ(s.text_at(4, 9, 51), "Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen");
  EXPECT_EQ(s.text_at(4, 60, 3), "   ");
  EXPECT_EQ(s.text_at(30, 0, 2), "  ");  // outside the screen
  EXPECT_FALSE(s.exited());
  ASSERT_TRUE(system().type(s, " "));
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.term_signal(), 0);
  // The screen it left stays readable.
  EXPECT_EQ(s.text_at(8, 9, 14), "Abgeschlossen!");
}

// The report takes a run's figures from the screen on which it saw the closing line, so a
// screen must be read at one moment: the fake counts, writing each number at the top and then
// at the bottom, and no screen read may show the bottom ahead of the top. A terminal may be
// read in the middle of one of the fake's writes; the fake writes its numbers so that even then
// the bottom cannot overtake the top, so a torn screen is one put together from two moments.
TEST_P(program_session_contract, a_screen_is_read_at_one_moment_of_the_program) {
  fake_script script("session_counting.txt", "counting\n");
  const auto owned = make_program_session(80, 24);
  program_session& s = *owned;
  ASSERT_TRUE(s.start({system().fake}, script.env()));
  auto number_at = [&](int row) {
    return std::strtoul(s.text_at(row, 0, 20).c_str(), nullptr, 10);
  };
  int screens = 0, torn = 0;
  std::string first_torn;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The console session looks about four times a second; the pty session at every output.
  while (screens < 20 && std::chrono::steady_clock::now() < until) {
    if (!s.wait_for_output(1000)) continue;
    const unsigned long top = number_at(0), bottom = number_at(20);
    if (top == 0) continue;  // not counting yet
    ++screens;
    if (bottom > top && torn++ == 0)
      first_torn = "top " + std::to_string(top) + ", bottom " + std::to_string(bottom);
  }
  EXPECT_GE(screens, 10) << "the count was seen on too few screens to tell";
  EXPECT_EQ(torn, 0) << torn << " of " << screens << " screens were torn, first: " << first_torn;
}

TEST_P(program_session_contract, return_ends_the_drawing_screen_and_other_keys_do_not) {
  fake_script script("session_drawing.txt",
                     "drawing 486 5600 2648 26 21385 289 231811 221 1771677 485 388058\n");
  const auto owned = make_program_session(80, 24);
  program_session& s = *owned;
  ASSERT_TRUE(s.start({system().fake}, script.env()));
  ASSERT_TRUE(s.wait_for_text(12, 9, "Abgeschlossen!", start_ms)) << s.row_text(12);
  EXPECT_EQ(s.text_at(9, 56, 21), "221 FPS] [1771677 W/s");
  ASSERT_TRUE(system().type(s, "xä"));
  EXPECT_FALSE(s.wait_exit(1000));
  ASSERT_TRUE(system().type(s, "\r"));
  ASSERT_TRUE(s.wait_exit(end_ms));
  EXPECT_EQ(s.exit_status(), 0);
}

// The screen of a program that ends at once is still there to read (on Windows the console is
// the reader's, made before the program starts; on Linux the session holds the pty open).
TEST_P(program_session_contract,
       a_program_that_ends_early_gives_its_exit_code_and_keeps_its_screen) {
  for (int code : {0, 3, 255}) {
    fake_script script("session_early.txt", "early " + std::to_string(code) + "\n");
    const auto owned = make_program_session(80, 24);
    program_session& s = *owned;
    ASSERT_TRUE(s.start({system().fake}, script.env()));
    ASSERT_TRUE(s.wait_exit(start_ms)) << code;
    EXPECT_TRUE(s.exited());
    EXPECT_EQ(s.exit_status(), code);
    EXPECT_EQ(s.text_at(0, 0, 43), "Performance-Test: Programmiersprache Korell") << code;
    EXPECT_EQ(s.text_at(4, 0, 6), "[ -> ]") << code;
  }
}

TEST_P(program_session_contract, ending_the_session_ends_a_running_program) {
  fake_script script("session_drop.txt", "hang\n");
  long long pid = 0;
  {
    const auto owned = make_program_session(80, 24);
    program_session& s = *owned;
    ASSERT_TRUE(s.start({system().fake}, script.env()));
    ASSERT_TRUE(s.wait_for_text(4, 0, "[ -> ]", start_ms));
    pid = system().pid(s);
    ASSERT_TRUE(system().runs(pid));
  }
  for (int i = 0; i < 50 && system().runs(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(system().runs(pid));
}

TEST_P(program_session_contract, a_program_that_cannot_be_started_is_refused_with_a_reason) {
  for (const std::string& path : system().unstartable) {
    const auto owned = make_program_session(80, 24);
    program_session& s = *owned;
    errno = 0;  // Linux says why in errno
    const bool started = s.start({path});
    const std::string why = system().refusal(s);
    EXPECT_FALSE(started) << path;
    EXPECT_FALSE(why.empty()) << path;
    if (system().typing_says_whether_taken) {
      EXPECT_FALSE(system().type(s, " ")) << path;
    }
  }
}

// Changes on top of this process's environment: a variable set here reaches the program, and
// one unset for the start does not (the fake then says so and ends with 64).
TEST_P(program_session_contract, environment_changes_reach_the_program) {
  fake_script script("session_env.txt", "early 5\n");
  system().set_variable("FAKE_BENCHMARK_SCRIPT", script.path.c_str());
  int inherited = -1, unset = -1;
  {
    const auto owned = make_program_session(80, 24);
    program_session& s = *owned;
    if (s.start({system().fake}) && s.wait_exit(start_ms)) inherited = s.exit_status();
  }
  {
    const auto owned = make_program_session(80, 24);
    program_session& s = *owned;
    if (s.start({system().fake}, {"FAKE_BENCHMARK_SCRIPT"}) && s.wait_exit(start_ms))
      unset = s.exit_status();
  }
  system().set_variable("FAKE_BENCHMARK_SCRIPT", nullptr);
  EXPECT_EQ(inherited, 5);
  EXPECT_EQ(unset, 64);
}
