// What the report records of a Windows machine beside the figures, and the warnings that make
// those figures less comparable. Plain values only: the caller puts them into its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  std::string virtual_machine;  // "none", or the hypervisor's name ("KVMKVMKVM", "Microsoft Hv")
  std::string wine_version;     // "" when not under Wine
  int display_width = 0, display_height = 0;  // the primary display in device pixels
  int display_dpi = 0;          // 96 at 100 % scaling
  double display_scaling = 0;   // 1.0, 1.25, 1.5, ...; 0 unknown
};

windows_facts windows_machine();

// Each fact on its own, for what the report needs at another moment.
std::string windows_product();
void windows_kernel_version(std::string* version, unsigned* build);
std::string cpu_model();
void core_counts(int* logical, int* physical);
void power_plan(std::string* name, std::string* guid, bool* fast);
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

// The busy-machine thresholds. Windows keeps no load average; what counts is the work of
// other programs, in processors' worth:
// - before the first run, sampled over a second: nothing else should run then;
constexpr double busy_cores_at_start = 0.5;
constexpr int busy_sample_ms = 1000;
// - during the runs: the machine's work less the report's and its programs' own, per second of
//   the runs (a benchmark keeps one processor busy itself, which is taken out, not allowed for).
constexpr double other_work_cores_during_runs = 0.5;

struct busy_figures {
  double at_start = -1;             // busy_cores before the first run; < 0 unknown
  double other_during_runs = -1;    // < 0 unknown
};

// The Windows counterparts of the Linux warnings: a power plan that lets the clock drop, a
// virtual machine, Wine, a busy machine.
std::vector<std::string> windows_warnings(const windows_facts& facts, const busy_figures& busy);

}  // namespace report
