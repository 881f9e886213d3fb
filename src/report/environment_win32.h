// What the report records of a Windows machine beside the figures, as the system tells it.
// Plain values only: environment_windows.cpp puts them into the report's environment, whose
// warnings say what makes the figures less comparable.
#pragma once

#include <cstdint>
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

// Each fact on its own, for what the report needs at another moment.
std::string windows_product();
void windows_kernel_version(std::string* version, unsigned* build);
std::string windows_cpu_model();
void core_counts(int* logical, int* physical);
// The readings the rules of machine_signs.h decide on.
power_reading read_power();
hypervisor_report read_hypervisor();
firmware_system read_firmware();
std::string virtual_machine();
std::string wine_version();
void display(int* width, int* height, int* dpi, double* scaling);

// Processor time (user + kernel) of this process.
double own_processor_seconds();

// How many processors' worth of work the whole machine did between two samples.
struct processor_sample {
  uint64_t busy = 0, total = 0;  // in 100 ns, summed over all processors
  uint64_t wall = 0;             // in 100 ns
};
processor_sample sample_processors();
double busy_cores(const processor_sample& from, const processor_sample& to);

}  // namespace report
