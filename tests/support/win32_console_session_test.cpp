// The program session on Windows under Wine: a program in a console of its own, its screen
// read back through the console API, keys typed into it, time limits, its end and its exit
// code.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "environment_win32.h"  // report::own_processor_seconds
#include "program_session.h"

namespace {

std::string full_path(const std::string& name) {
  char buf[MAX_PATH];
  const DWORD n = GetFullPathNameA(name.c_str(), MAX_PATH, buf, nullptr);
  return std::string(buf, n);
}

// Under Wine a Linux path is the same path on drive Z:.
std::string windows_path(const std::string& unix_path) {
  std::string p = "Z:" + unix_path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// A script for the fake program, in a file of the test's own; the fake reads it at each start.
struct fake_script {
  std::string path;
  explicit fake_script(const std::string& name, const std::string& lines)
      : path(full_path(name)) {
    std::ofstream(path) << lines;
    DeleteFileA((path + ".count").c_str());
    DeleteFileA((path + ".child").c_str());
  }
  std::vector<std::string> env() const { return {"FAKE_BENCHMARK_SCRIPT=" + path}; }
};

const std::string fake = windows_path(FAKE_BENCHMARK);

bool process_runs(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

TEST(windows_session, reads_the_console_screen_sees_the_running_test_and_ends_on_the_key) {
  fake_script script("session_console.txt", "console 2211 5342 61\n");
  pty_session s(80, 24);
  ASSERT_TRUE(s.start({fake}, script.env()));
  // A test marked running on the way: the fake shows each "->" for 50 ms, the first one
  // together with the heading.
  ASSERT_TRUE(s.wait_for_text(0, 0, "Performance-Test", 20000)) << s.row_text(0);
  ASSERT_TRUE(s.wait_for_text(8, 9, "Abgeschlossen!", 20000)) << s.row_text(8);
  EXPECT_EQ(s.text_at(4, 68, 10), "  2211 ms]");
  EXPECT_EQ(s.text_at(5, 68, 10), "  5342 ms]");
  EXPECT_EQ(s.text_at(6, 68, 10), "    61 ms]");
  // UTF-8 of the console's UTF-16 cells, one character a cell.
  EXPECT_EQ(s.text_at(4, 9, 51), "Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen");
  EXPECT_EQ(s.text_at(4, 60, 3), "   ");
  EXPECT_EQ(s.text_at(30, 0, 2), "  ");  // outside the screen
  EXPECT_FALSE(s.exited());
  ASSERT_TRUE(s.send(" "));
  ASSERT_TRUE(s.wait_exit(10000));
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.term_signal(), 0);
  // The screen it left stays readable.
  EXPECT_EQ(s.text_at(8, 9, 14), "Abgeschlossen!");
}

TEST(windows_session, return_ends_the_drawing_screen_and_other_keys_do_not) {
  fake_script script("session_drawing.txt",
                     "drawing 486 5600 2648 26 21385 289 231811 221 1771677 485 388058\n");
  pty_session s(80, 24);
  ASSERT_TRUE(s.start({fake}, script.env()));
  ASSERT_TRUE(s.wait_for_text(12, 9, "Abgeschlossen!", 20000)) << s.row_text(12);
  EXPECT_EQ(s.text_at(9, 56, 21), "221 FPS] [1771677 W/s");
  ASSERT_TRUE(s.send("xä"));
  EXPECT_FALSE(s.wait_exit(1000));
  ASSERT_TRUE(s.send("\r"));
  ASSERT_TRUE(s.wait_exit(10000));
  EXPECT_EQ(s.exit_status(), 0);
}

// The console is the reader's, made before the program starts: the screen of a program that
// ends at once is still there to read.
TEST(windows_session, a_program_that_ends_early_gives_its_exit_code_and_keeps_its_screen) {
  for (int code : {0, 3, 255}) {
    fake_script script("session_early.txt", "early " + std::to_string(code) + "\n");
    pty_session s(80, 24);
    ASSERT_TRUE(s.start({fake}, script.env()));
    ASSERT_TRUE(s.wait_exit(20000)) << code;
    EXPECT_TRUE(s.exited());
    EXPECT_EQ(s.exit_status(), code);
    EXPECT_EQ(s.text_at(0, 0, 43), "Performance-Test: Programmiersprache Korell") << code;
    EXPECT_EQ(s.text_at(4, 0, 6), "[ -> ]") << code;
  }
}

// Started again and again, a program that ends at once always starts, gives its code and
// leaves its screen; the numbers are printed for the record.
TEST(windows_start_loop, three_hundred_starts_of_a_program_that_ends_at_once) {
  fake_script script("session_loop.txt", "early 3\n");
  constexpr int starts = 300;
  int refused = 0, wrong_end = 0, lost_screen = 0;
  std::string first_refusal;
  for (int i = 0; i < starts; ++i) {
    pty_session s(80, 24);
    if (!s.start({fake}, script.env())) {
      if (refused++ == 0) first_refusal = s.start_error();
      continue;
    }
    if (!s.wait_exit(20000) || !s.exited() || s.exit_status() != 3) ++wrong_end;
    if (s.text_at(0, 0, 16) != "Performance-Test") ++lost_screen;
  }
  std::printf("%d starts: %d refused, %d without their exit code, %d without their screen\n",
              starts, refused, wrong_end, lost_screen);
  EXPECT_EQ(refused, 0) << first_refusal;
  EXPECT_EQ(wrong_end, 0);
  EXPECT_EQ(lost_screen, 0);
}

TEST(windows_session, a_hanging_program_and_what_it_started_end_at_the_time_limit) {
  fake_script script("session_hang.txt", "parent\nhang\n");
  pty_session s(80, 24);
  ASSERT_TRUE(s.start({fake}, script.env()));
  ASSERT_TRUE(s.wait_for_text(4, 0, "[ -> ]", 20000));
  DWORD child = 0;
  for (int i = 0; i < 100 && !child; ++i, Sleep(100)) std::ifstream(script.path + ".child") >> child;
  ASSERT_NE(child, 0u);
  ASSERT_TRUE(process_runs(child));

  // The wait is a wait: the report's own processor time stays small while the program hangs.
  const double before = report::own_processor_seconds();
  EXPECT_FALSE(s.wait_until([&] { return s.text_at(8, 9, 14) == "Abgeschlossen!"; }, 2000));
  EXPECT_FALSE(s.wait_for_output(1000));
  EXPECT_LT(report::own_processor_seconds() - before, 0.3);

  EXPECT_FALSE(s.exited());
  s.signal(15);
  EXPECT_FALSE(s.exited());
  EXPECT_EQ(s.term_signal(), 15);
  EXPECT_TRUE(s.wait_exit(0));
  EXPECT_FALSE(process_runs(s.pid()));
  for (int i = 0; i < 50 && process_runs(child); ++i) Sleep(100);
  EXPECT_FALSE(process_runs(child)) << "the program's child outlived it";
  EXPECT_GE(s.program_processor_seconds(), 0.0);
}

TEST(windows_session, ending_the_session_ends_a_running_program) {
  fake_script script("session_drop.txt", "hang\n");
  DWORD pid = 0;
  {
    pty_session s(80, 24);
    ASSERT_TRUE(s.start({fake}, script.env()));
    ASSERT_TRUE(s.wait_for_text(4, 0, "[ -> ]", 20000));
    pid = s.pid();
  }
  for (int i = 0; i < 50 && process_runs(pid); ++i) Sleep(100);
  EXPECT_FALSE(process_runs(pid));
}

TEST(windows_session, a_program_that_cannot_be_started_is_refused) {
  for (const std::string& path :
       {windows_path(FAKE_BENCHMARK) + ".missing.exe", std::string(), std::string("Z:\\")}) {
    pty_session s(80, 24);
    EXPECT_FALSE(s.start({path})) << path;
    EXPECT_FALSE(s.send(" "));
  }
}

// The system may refuse to put a process in a job (a job that forbids it, for one): then a
// time limit or a stop could not end what the program starts, and the run is refused with the
// system's reason before the program has run at all.
int assignments = 0, refused_assignment = 0;
BOOL WINAPI assignment_refused_at_times(HANDLE job, HANDLE process) {
  if (++assignments != refused_assignment) return AssignProcessToJobObject(job, process);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST(windows_session, a_refused_job_refuses_the_run_with_the_systems_reason) {
  struct refusal {
    int call;  // the program's assignment is the first, the screen reader's the second
    const char* says;
  };
  for (const refusal& r : {refusal{1, "cannot put it in a job: "},
                           refusal{2, "cannot put the screen reader in a job: "}}) {
    fake_script script("session_job.txt", "hang\n");
    assignments = 0;
    refused_assignment = r.call;
    pty_session::assign_to_job = assignment_refused_at_times;
    pty_session s(80, 24);
    const bool started = s.start({fake}, script.env());
    pty_session::assign_to_job = AssignProcessToJobObject;
    EXPECT_FALSE(started) << r.call;
    EXPECT_EQ(s.start_error().find(r.says), 0u) << s.start_error();
    // The system's own words and number for the refusal.
    EXPECT_NE(s.start_error().find("(5)"), std::string::npos) << s.start_error();
    EXPECT_GT(s.start_error().size(), std::string(r.says).size() + 4) << s.start_error();
    // It never ran: it would have counted its start.
    Sleep(300);
    EXPECT_EQ(GetFileAttributesA((script.path + ".count").c_str()), INVALID_FILE_ATTRIBUTES)
        << r.call;
    EXPECT_FALSE(s.send(" "));
  }
  // Refused for a program that is not there: the system's reason, too.
  pty_session missing(80, 24);
  EXPECT_FALSE(missing.start({fake + ".missing.exe"}));
  EXPECT_NE(missing.start_error().find("(2)"), std::string::npos) << missing.start_error();
}

// A screen reader that starts the program and then never answers again holds up no wait: each
// reply has its time limit, after which the reader is given up, and the program is still
// ended at once.
TEST(windows_session, a_hung_screen_reader_holds_up_no_wait) {
  fake_script program("session_hung_reader_program.txt", "hang\n");
  const std::string hung = windows_path(HUNG_READER);
  pty_session::reader_program = std::wstring(hung.begin(), hung.end());
  pty_session s(80, 24);
  const bool started = s.start({fake}, program.env());
  pty_session::reader_program.clear();
  ASSERT_TRUE(started) << s.start_error();

  // Every call returns, each within its reply limit and its own time; run on a thread so that
  // a wait that never ends fails the test instead of hanging it.
  std::atomic<bool> returned{false};
  std::thread calls([&] {
    EXPECT_FALSE(s.wait_for_output(500));
    EXPECT_TRUE(s.reader_hung());
    EXPECT_FALSE(s.wait_for_text(8, 9, "Abgeschlossen!", 1000));
    EXPECT_FALSE(s.send(" "));
    s.pump(300);
    EXPECT_FALSE(s.wait_exit(200));
    s.signal(15);
    returned = true;
  });
  // Far more than the calls may take together (each reply limit is 1.5 s), far less than a
  // wait without a limit.
  for (int i = 0; i < 300 && !returned; ++i) Sleep(100);
  if (!returned) {
    calls.detach();
    FAIL() << "a wait on the hung reader did not end";
  }
  calls.join();
  EXPECT_EQ(s.term_signal(), 15);
  EXPECT_FALSE(process_runs(s.pid()));
}

TEST(windows_session, environment_changes_reach_the_program) {
  // Unsetting the script's name: the fake then says so and ends with 64.
  fake_script script("session_env.txt", "console 1 2 3\n");
  pty_session s(80, 24);
  ASSERT_TRUE(s.start({fake}, {"FAKE_BENCHMARK_SCRIPT"}));
  ASSERT_TRUE(s.wait_exit(20000));
  EXPECT_EQ(s.exit_status(), 64);
}

// The real console program, read back until its closing line (about 10 s under Wine).
TEST(windows_console_run, console_benchmark_exe_shows_its_three_durations_and_ends_on_a_key) {
  pty_session s(80, 24);
  ASSERT_TRUE(s.start({windows_path(CONSOLE_BENCHMARK)}));
  bool saw_running = false;
  ASSERT_TRUE(s.wait_until(
      [&] {
        for (int r = 4; r <= 6; ++r) saw_running |= s.text_at(r, 2, 2) == "->";
        return s.text_at(8, 9, 14) == "Abgeschlossen!";
      },
      120000))
      << s.row_text(8);
  EXPECT_TRUE(saw_running);
  for (int r = 4; r <= 6; ++r) {
    EXPECT_EQ(s.text_at(r, 2, 2), "ok");
    const std::string figure = s.text_at(r, 67, 11);  // "[  1234 ms]"
    EXPECT_EQ(figure.substr(figure.size() - 4), " ms]") << figure;
    EXPECT_NE(figure.find_first_of("123456789"), std::string::npos) << figure;
  }
  EXPECT_EQ(s.rows(), 20);  // it sized its console to 79 x 20
  EXPECT_EQ(s.cols(), 79);
  ASSERT_TRUE(s.send(" "));
  ASSERT_TRUE(s.wait_exit(10000));
  EXPECT_EQ(s.exit_status(), 0);
  // Wine does not keep another process's processor time (0.03 s for these loops of seconds);
  // on Windows the job's account holds the loops' time.
  EXPECT_LT(s.reader_processor_seconds(), 1.0);
}

}  // namespace
