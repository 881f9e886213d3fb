// What makes the figures of a result less comparable, read off its environment alone, so that
// a result file gives the same warnings as the run that wrote it.
#pragma once

#include <string>
#include <vector>

#include "environment.h"

namespace report {

// The thresholds the warnings use.
constexpr double busy_load_at_start = 0.5;
// A benchmark keeps one core busy itself: at the end a load of about one is the program's own.
constexpr double busy_load_at_end = 1.5;
// Windows: processors' worth of work, before the first run (nothing else should run then) and
// of other programs during the runs (the benchmark's own processor is taken out, not allowed
// for).
constexpr double busy_cores_at_start = 0.5;
constexpr double other_work_cores_during_runs = 0.5;
constexpr const char* fixed_governor = "performance";
constexpr const char* optimised_build = "Release";

std::vector<std::string> environment_warnings(const environment& env);

// Where results time a program with different clocks, or clocks of different steps: one
// warning per program, naming each result (names, in the order of envs).
std::vector<std::string> clock_warnings(const std::vector<const environment*>& envs,
                                        const std::vector<std::string>& names);

}  // namespace report
