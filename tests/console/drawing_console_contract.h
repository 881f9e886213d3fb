// What drawing_benchmark's console promises on every edition, tested once against each: the
// cases in drawing_console_contract.cpp run the program in a real pseudo-terminal of 80 x 24
// read back by libvterm, with DISPLAY unset, so no window opens and the closing prompt follows
// the console tests. drawing_console_pty_test.cpp runs them against the Linux program,
// wine_drawing_console_test.cpp against the Windows program under Wine; each file keeps the
// cases only its edition has.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console_screens.h"
#include "pty_session.h"

// An edition of the program and how it is run. Where an edition cannot show what the contract
// asks, its fields say so here, and only here.
struct drawing_edition {
  const char* name;
  std::vector<std::string> command;  // runs the program
  // Generous: the three console tests take seconds, Wine starts slowly, the machine is shared.
  int run_ms;    // until the prompt, or the end of a run
  int short_ms;  // for a key to show, or the program to end after Return
  colour_reading colours;
  // Keys that carry no character to show, then one that does (one cell). In a terminal a lone
  // Escape waits a moment for the rest of its sequence, so a character sent right after it
  // could be read as Alt with that key: the Linux edition's keys hold no lone Escape (its own
  // file has Escape then Return). Wine's console turns the terminal's bytes into key events
  // first, so there a lone Escape and "ä" are sent.
  std::string keys_without_character;
  std::string character;
  // The program itself sets and gives back the terminal's settings. Under Wine the console host
  // of Wine stands between the program and the terminal and keeps them its own way.
  bool drives_the_terminal;
};

inline void PrintTo(const drawing_edition& e, std::ostream* os) { *os << e.name; }
inline std::string edition_name(const ::testing::TestParamInfo<drawing_edition>& info) {
  return info.param.name;
}

class drawing_console_contract : public ::testing::TestWithParam<drawing_edition> {
 protected:
  pty_session s{DRAWING_COLS, DRAWING_ROWS};

  const drawing_edition& edition() const { return GetParam(); }
  void start();
  void wait_for_test_1();
  void wait_for_prompt();
  // The results stay on the screen, the cursor is shown, and where the program drives the
  // terminal its settings are back.
  void expect_given_back();
};
