// drawing_benchmark.exe's own console closed by the user, during the console tests and while the
// window shows the drawing tests: the process ends at once, the window with it. Under Wine the
// console of a program started without a terminal is a window on the X server; its close box is
// sent as a window manager would send it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "now_ms.h"
#include "wine_prefix_pool.h"
#include "wine_session.h"
// Xlib's macros would clash with the test framework's names: X comes last.
#include "x_test_support.h"

namespace {

constexpr const char* window_title = "Vantor 2D-Drawing-Test";

class DrawingBenchmarkExeConsoleWindow : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(when, DrawingBenchmarkExeConsoleWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "during_the_drawing_tests"
                                                         : "during_the_console_tests");
                         });

TEST_P(DrawingBenchmarkExeConsoleWindow, ClosingItEndsTheProgramAtOnce) {
  const bool drawing = GetParam();
  const std::string prefix = take_wine_pool_prefix(WINE_POOL);
  private_x_server server{1280, 1024};
  ASSERT_TRUE(server.started());
  x_looker look(server.name());
  ASSERT_NE(look.display(), nullptr);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no terminal: the program's console is a window of its own
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("WITH_WINE_DISPLAY", server.name().c_str(), 1);
    std::vector<std::string> argv = {WITH_WINE, prefix, PROGRAM_EXE};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }

  // The console window carries the program's path as its title.
  const std::string console_title = windows_path(PROGRAM_EXE);
  Window console = 0;
  int64_t deadline = now_ms() + 60000;
  while (console == 0 && now_ms() < deadline) {
    console = look.find_window(console_title);
    if (console == 0) usleep(20000);
  }
  ASSERT_NE(console, 0u) << "no console window titled " << console_title;
  if (drawing) {
    // The window is open and test 1 draws on it (after the set-up's 2 s pause).
    deadline = now_ms() + 240000;
    while (look.find_window(window_title) == 0 && now_ms() < deadline) usleep(50000);
    ASSERT_NE(look.find_window(window_title), 0u) << "the drawing tests did not begin";
    usleep(3000000);
  } else {
    // Closed while the console tests run: the benchmark window has not appeared yet.
    EXPECT_EQ(look.find_window(window_title), 0u);
  }

  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = console;
  ev.xclient.message_type = look.atom("WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(look.atom("WM_DELETE_WINDOW"));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(look.display(), console, False, NoEventMask, &ev);
  XSync(look.display(), False);

  // At once: well within the system's close time-out of about 5 s, Wine's start included.
  int status = 0;
  pid_t ended = 0;
  int64_t closed_at = now_ms();
  deadline = closed_at + 30000;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(20000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running 30 s after its console was closed";
  }
  // Wine ends the program of a closed console window by its own rules, and its exit status
  // is not the system's code; the status is not tested here.
  EXPECT_LT(now_ms() - closed_at, 4000) << "ms from closing the console to the end";
  EXPECT_EQ(look.find_window(window_title), 0u) << "the window outlived the program";
}

}  // namespace
