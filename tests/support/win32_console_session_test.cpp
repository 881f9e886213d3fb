// The console session on Windows, under Wine: the contract cases (program_session_contract.cpp)
// run against it, and here what only it has: a program in a console of its own, its screen read
// back through the console API by a helper process, the job that ends everything the program
// started, a screen reader that stops answering, and the real console_benchmark.exe.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "console_session.h"
#include "executable_folder.h"
#include "machine_win32.h"  // report::own_processor_seconds
#include "program_session_contract.h"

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

const std::string fake = windows_path(FAKE_BENCHMARK);

bool process_runs(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

session_system console_system() {
  session_system s;
  s.name = "windows";
  s.fake = fake;
  s.type = [](program_session& session, const std::string& keys) { return session.send(keys); };
  s.typing_says_whether_taken = true;
  s.refusal = [](const program_session& session) {
    return static_cast<const console_session&>(session).start_error();
  };
  s.unstartable = {fake + ".missing.exe", std::string(), std::string("Z:\\")};
  s.pid = [](const program_session& session) {
    return (long long)static_cast<const console_session&>(session).pid();
  };
  s.runs = [](long long pid) { return process_runs(DWORD(pid)); };
  s.set_variable = [](const char* name, const char* value) { SetEnvironmentVariableA(name, value); };
  return s;
}

INSTANTIATE_TEST_SUITE_P(console_session, program_session_contract,
                         ::testing::Values(console_system()), system_name);

// Started again and again, a program that ends at once always starts, gives its code and
// leaves its screen; the numbers, and the starts that needed a second try (under Wine), are
// printed for the record.
TEST(windows_start_loop, three_hundred_starts_of_a_program_that_ends_at_once) {
  fake_script script("session_loop.txt", "early 3\n");
  constexpr int starts = 300;
  int refused = 0, wrong_end = 0, lost_screen = 0, retried = 0;
  std::string first_refusal, first_retry;
  for (int i = 0; i < starts; ++i) {
    console_session s(80, 24);
    if (!s.start({fake}, script.env())) {
      if (refused++ == 0) first_refusal = s.start_error();
      continue;
    }
    if (!s.start_error().empty() && retried++ == 0) first_retry = s.start_error();
    if (!s.wait_exit(20000) || !s.exited() || s.exit_status() != 3) ++wrong_end;
    if (s.text_at(0, 0, 16) != "Performance-Test") ++lost_screen;
  }
  std::printf("%d starts: %d refused, %d without their exit code, %d without their screen\n",
              starts, refused, wrong_end, lost_screen);
  if (retried > 0)
    std::printf("%d started after a failed try that was tried again, first: %s\n", retried,
                first_retry.c_str());
  EXPECT_EQ(refused, 0) << first_refusal;
  EXPECT_EQ(wrong_end, 0);
  EXPECT_EQ(lost_screen, 0);
}

TEST(windows_session, a_hanging_program_and_what_it_started_end_at_the_time_limit) {
  fake_script script("session_hang.txt", "parent\nhang\n");
  console_session s(80, 24);
  ASSERT_TRUE(s.start({fake}, script.env()));
  ASSERT_TRUE(s.wait_for_text(4, 0, "[ -> ]", 60000));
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
    console_session::assign_to_job = assignment_refused_at_times;
    console_session s(80, 24);
    const bool started = s.start({fake}, script.env());
    console_session::assign_to_job = AssignProcessToJobObject;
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
  // Refused for a program that is not there: the system's reason, too, after the reader's
  // call that failed.
  console_session missing(80, 24);
  EXPECT_FALSE(missing.start({fake + ".missing.exe"}));
  EXPECT_NE(missing.start_error().find("(2)"), std::string::npos) << missing.start_error();
  EXPECT_EQ(missing.start_error().find("CreateProcessW: "), 0u) << missing.start_error();
}

// A screen reader that starts the program and then never answers again holds up no wait: each
// reply has its time limit, after which the reader is given up, and the program is still
// ended at once.
TEST(windows_session, a_hung_screen_reader_holds_up_no_wait) {
  fake_script program("session_hung_reader_program.txt", "hang\n");
  const std::string hung = windows_path(HUNG_READER);
  console_session::reader_program = std::wstring(hung.begin(), hung.end());
  console_session s(80, 24);
  const bool started = s.start({fake}, program.env());
  console_session::reader_program.clear();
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

// A screen reader that never answers the start has left the program suspended, in no job: at
// the start's time limit the session ends it together with the reader.
TEST(windows_session, a_start_the_screen_reader_never_answers_leaves_nothing_behind) {
  fake_script program("session_silent_reader_program.txt", "hang\n");
  const std::string pid_file = full_path("session_silent_reader.pid");
  DeleteFileA(pid_file.c_str());
  const std::string hung = windows_path(HUNG_READER);
  console_session::reader_program = std::wstring(hung.begin(), hung.end());
  const DWORD start_limit = console_session::start_limit_ms;
  console_session::start_limit_ms = 5000;  // time enough for the reader to start the program
  std::vector<std::string> env = program.env();
  env.push_back("HUNG_READER_SILENT=" + pid_file);
  console_session s(80, 24);
  const bool started = s.start({fake}, env);
  console_session::reader_program.clear();
  console_session::start_limit_ms = start_limit;
  EXPECT_FALSE(started);
  EXPECT_EQ(s.start_error(), "the screen reader did not answer");
  DWORD pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_NE(pid, 0u) << "the reader started no program";
  HANDLE left = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  const bool ended = !left || WaitForSingleObject(left, 10000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(left, 1);  // not to leave it behind after the failure
  if (left) CloseHandle(left);
  EXPECT_TRUE(ended) << "the suspended program " << pid << " was left behind";
  // It never ran: it would have counted its start.
  EXPECT_EQ(GetFileAttributesA((program.path + ".count").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The screen reader as the session meets it, through its pipes, started without a console: as
// when, under Wine, the host of its new console died in its own start-up. It makes a console,
// starts the program in it and says so in its answer; the program runs there and leaves its
// screen.
TEST(windows_session, a_screen_reader_without_a_console_makes_one) {
  fake_script script("session_no_console.txt", "early 3\n");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE request_read, request_write, reply_read, reply_write;
  ASSERT_TRUE(CreatePipe(&request_read, &request_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&reply_read, &reply_write, &inherit, 0));
  SetHandleInformation(request_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(reply_read, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = L"\"" + executable_folder() + L"console_reader.exe\" --start console \"" +
                      std::wstring(fake.begin(), fake.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = request_read;
  si.hStdOutput = reply_write;
  PROCESS_INFORMATION pi{};
  SetEnvironmentVariableA("FAKE_BENCHMARK_SCRIPT", script.path.c_str());
  const bool started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                      nullptr, nullptr, &si, &pi) != 0;
  SetEnvironmentVariableA("FAKE_BENCHMARK_SCRIPT", nullptr);
  CloseHandle(request_read);
  CloseHandle(reply_write);
  ASSERT_TRUE(started) << GetLastError();
  CloseHandle(pi.hThread);
  auto ask = [&](const std::string& request) {
    DWORD n = 0;
    WriteFile(request_write, request.data(), DWORD(request.size()), &n, nullptr);
  };
  auto answer = [&] {
    std::string text;
    char c;
    DWORD n = 0;
    while (ReadFile(reply_read, &c, 1, &n, nullptr) && n == 1 && c != '\n') text += c;
    return text;
  };
  const std::string start = answer();
  unsigned long pid = 0;
  ASSERT_EQ(std::sscanf(start.c_str(), "started %lu", &pid), 1) << start;
  EXPECT_NE(start.find(" retried CreateFileW CONIN$ 6"), std::string::npos) << start;
  ask("resume\n");
  EXPECT_EQ(answer(), "ok");
  HANDLE program = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(WaitForSingleObject(program, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(program, &code);
  CloseHandle(program);
  EXPECT_EQ(code, 3u);
  ask("screen\n");
  int rows = 0, cols = 0;
  const std::string head = answer();
  ASSERT_EQ(std::sscanf(head.c_str(), "screen %d %d", &rows, &cols), 2) << head;
  ASSERT_GT(rows, 0);
  std::vector<std::string> screen;
  for (int r = 0; r < rows; ++r) screen.push_back(answer());
  EXPECT_EQ(screen[0].substr(0, 43), "Performance-Test: Programmiersprache Korell");
  // Its requests closed, the reader ends.
  CloseHandle(request_write);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(reply_read);
}

// The real console program, read back until its closing line (about 10 s under Wine).
TEST(windows_console_run, console_benchmark_exe_shows_its_three_durations_and_ends_on_a_key) {
  console_session s(80, 24);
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
