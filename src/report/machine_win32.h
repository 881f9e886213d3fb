// What machine_win32.cpp gathers of a Windows machine, as its tests under Wine read it: the
// machine's facts as plain values (system_facts puts them into the report's environment), the
// report's own processor time and samples of the whole machine's work. The rules that decide
// on the readings are portable, in machine_signs.h.
#pragma once

#include <string>

#include "machine_signs.h"

namespace report {

struct windows_facts {
  std::string windows;          // "Windows 11 Pro 23H2" (product, edition, release), "" unknown
  std::string windows_version;  // "10.0.22631": major.minor.build as the kernel reports it
  unsigned windows_build = 0;
  std::string cpu_model;        // "" unknown
  int logical_cores = 0;        // 0 unknown
  int physical_cores = 0;
  std::string power_plan;       // its name, "" unknown
  std::string power_plan_guid;
  bool power_plan_fast = false; // high or ultimate performance: the clock is not lowered
  std::string power_mode;       // the power mode over the Balanced plan, "" none or unknown
  std::string fast_power_plan;  // an installed high or ultimate performance plan, "" none
  bool fast_power_plan_known = false;
  bool best_performance_mode_offered = false;
  std::string virtual_machine;  // "none", or what shows it (see machine_signs.h)
  std::string wine_version;     // "" when not under Wine
  int display_width = 0, display_height = 0;  // the primary display in device pixels
  int display_dpi = 0;          // 96 at 100 % scaling
  double display_scaling = 0;   // 1.0, 1.25, 1.5, ...; 0 unknown
};

windows_facts windows_machine();

// Wine's version, "" when not under Wine (whose ending processes keep no processor time).
std::string wine_version();

// Processor time (user + kernel) of this process.
double own_processor_seconds();

// The whole machine's processor times now (busy_cores in machine_signs.h compares two).
processor_sample sample_processors();

}  // namespace report
