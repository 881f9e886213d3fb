// What console_benchmark promises on every edition, tested once against each: the cases in
// console_benchmark_contract.cpp start the program in a real pseudo-terminal read back by
// libvterm. console_benchmark_pty_test.cpp runs them against the Linux program,
// wine_console_benchmark_test.cpp against the Windows program under Wine; each file keeps the
// cases only its edition has.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_screens.h"
#include "pty_session.h"

// An edition of the program and how it is run. Where an edition cannot show what the contract
// asks, its flags say so here, and only here.
struct console_edition {
  const char* name;
  std::vector<std::string> command;  // runs the program
  // Generous bounds: the workloads take seconds, Wine starts slowly, the machine is shared.
  int start_ms;  // until test 1 shows its marker
  int run_ms;    // until the run is over
  int end_ms;    // until the program has ended after its last key
  // How long a program that should go on waiting is watched before a key is sent.
  int watch_ms;
  colour_reading colours;
  std::string key;  // typed to end the final wait
  // The program itself drives the terminal: it asks the terminal for 79 x 20, sets and gives
  // back its settings and colours, reads every byte of a key, and writes nothing there when its
  // output is a file. Under Wine the console host of Wine stands between the program and the
  // terminal and does all of that its own way (the console is sized, not the terminal).
  bool drives_the_terminal;
};

inline void PrintTo(const console_edition& e, std::ostream* os) { *os << e.name; }
inline std::string edition_name(const ::testing::TestParamInfo<console_edition>& info) {
  return info.param.name;
}

class console_contract : public ::testing::TestWithParam<console_edition> {
 protected:
  const console_edition& edition() const { return GetParam(); }
  // The program started by `sh -c line`, in which "$@" stands for the program.
  std::vector<std::string> through_shell(const std::string& line) const;
  // The terminal as the program found it: cursor shown, settings and colours back where the
  // edition's program drives them itself.
  void expect_given_back(const pty_session& s) const;
};
