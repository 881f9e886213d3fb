// The report's machine facts on Windows, under Wine: what the system tells of the machine and
// its screen, and the busy cores.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "machine_win32.h"

namespace {

TEST(windows_environment, facts_of_the_machine_under_wine) {
  const report::windows_facts f = report::windows_machine();
  EXPECT_FALSE(f.wine_version.empty());
  // The prefix's Windows version (Wine's default); the build as the registry has it too.
  char build[32] = "";
  DWORD size = sizeof build;
  RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
               "CurrentBuildNumber", RRF_RT_REG_SZ, nullptr, build, &size);
  EXPECT_EQ(std::to_string(f.windows_build), build);
  const std::string tail = "." + std::string(build);
  ASSERT_GT(f.windows_version.size(), tail.size());
  EXPECT_EQ(f.windows_version.substr(f.windows_version.size() - tail.size()), tail);
  EXPECT_FALSE(f.windows.empty());
  EXPECT_FALSE(f.cpu_model.empty());
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_EQ(f.logical_cores, int(si.dwNumberOfProcessors));
  EXPECT_GE(f.physical_cores, 1);
  EXPECT_LE(f.physical_cores, f.logical_cores);
  // The test's Xvfb is given this screen.
  EXPECT_EQ(f.display_width, 1280);
  EXPECT_EQ(f.display_height, 1024);
  EXPECT_EQ(f.display_dpi, 96);
  EXPECT_DOUBLE_EQ(f.display_scaling, 1.0);
  EXPECT_FALSE(f.virtual_machine.empty());
}

TEST(windows_environment, busy_cores_count_a_busy_thread) {
  std::atomic<bool> stop{false};
  const report::processor_sample from = report::sample_processors();
  std::thread spin([&] {
    volatile unsigned long long n = 0;
    while (!stop) n = n + 1;
  });
  Sleep(600);
  stop = true;
  spin.join();
  const double busy = report::busy_cores(from, report::sample_processors());
  EXPECT_GT(busy, 0.5);
  EXPECT_LE(busy, double(std::thread::hardware_concurrency()) + 0.2);
  EXPECT_LT(report::busy_cores(from, from), 0);  // no time between: unknown
}

}  // namespace
