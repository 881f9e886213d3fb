// What the program session (program_session.h) promises on both systems, tested once against
// each: the cases in program_session_contract.cpp start the fake program (fake_benchmark.cpp)
// and read its screen back. pty_session_test.cpp runs them against the pseudo-terminal session
// on Linux, win32_console_session_test.cpp against the console session on Windows (under Wine);
// each file keeps the cases only its system has.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "program_session.h"

// A system's session and what the contract needs to know of it. Where a system cannot show
// what the contract asks, its flags say so here, and only here.
struct session_system {
  const char* name;
  std::string fake;  // the fake program, as the system names its path
  // Types keys into the program; false when they were not taken.
  std::function<bool(program_session&, const std::string&)> type;
  // Typing says whether the keys were taken: on Windows there is a console to take them or
  // not; on Linux the keys go into the pty whether or not a program reads them.
  bool typing_says_whether_taken;
  // Why the last start was refused, in the system's words; called right after the start.
  std::function<std::string(const program_session&)> refusal;
  // Programs the system cannot start: one that is not there, an empty name, a folder.
  std::vector<std::string> unstartable;
  // The id of the session's program, and whether the process of that id still runs.
  std::function<long long(const program_session&)> pid;
  std::function<bool(long long pid)> runs;
  // Sets (or, with no value, unsets) a variable of this process's own environment, which the
  // sessions start their programs with.
  std::function<void(const char* name, const char* value)> set_variable;
};

inline void PrintTo(const session_system& s, std::ostream* os) { *os << s.name; }
inline std::string system_name(const ::testing::TestParamInfo<session_system>& info) {
  return info.param.name;
}

// A script for the fake program, in a file of the test's own (in the working folder); the fake
// reads it at each start, and counts its starts in the script + ".count".
struct fake_script {
  std::string path;
  fake_script(const std::string& name, const std::string& lines);
  std::vector<std::string> env() const { return {"FAKE_BENCHMARK_SCRIPT=" + path}; }
};

class program_session_contract : public ::testing::TestWithParam<session_system> {
 protected:
  const session_system& system() const { return GetParam(); }
};
