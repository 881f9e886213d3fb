// One run of a program as a user meets it, and what the report keeps of it.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screens.h"

namespace report {

struct run_record {
  std::string program;
  int run = 0;  // 1-based
  bool ok = false;
  std::string error;                 // why the run failed
  std::vector<std::string> screen;   // the screen at the end (kept for failed runs), UTF-8
  // Every figure the screen showed, also in a run that failed later.
  std::map<std::string, int64_t> figures;
  // The language its heading names, and where its closing screen differs from the layout
  // (empty when it does not, or when it never reached its closing line).
  std::string language;
  std::vector<std::string> screen_differences;
  // What the program used, measured by the report once it ended: "peak_memory" in kB (1000
  // bytes), "processor_time" (user + system) in ms. A measure the system cannot give is absent,
  // with the reason in usage_absent.
  std::map<std::string, int64_t> usage;
  std::map<std::string, std::string> usage_absent;
};

// Called while a program runs with the test now running and the seconds it has run so far.
using progress_fn = std::function<void(const std::string& test, double seconds)>;

// One run of the program at path in a fresh session of 80 x 24 (a pseudo-terminal on Linux,
// the program's own console on Windows). Never throws; a run that does not reach its closing
// line within timeout_s, ends early or shows no figures comes back with ok false, the reason,
// the screen and the figures it did show. When *stop becomes non-zero (a signal handler or
// console event sets it) the run is given up at once.
run_record run_once(const program_screen& layout, const std::string& path, int run,
                    const progress_fn& progress, int timeout_s = 900,
                    const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace report
