// The environment's facts on Windows, from the Windows layer (environment_win32.h): one
// function per fact as on Linux; the facts only Linux has (frequency governor, kernel,
// distribution, clock source, load average, X server) stay unknown, and null in the file.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "environment.h"
#include "environment_win32.h"
#include "support/win32/wide_text.h"

namespace report {

namespace {

// The machine's work is sampled over this long before the first run.
constexpr int busy_sample_ms = 1000;
processor_sample runs_began;

}  // namespace

std::string host_name() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "";
  return utf8(name, int(size));
}

std::optional<std::string> cpu_model() {
  const std::string m = windows_cpu_model();
  if (m.empty()) return std::nullopt;
  return m;
}

std::optional<int64_t> core_count() {
  int logical = 0, physical = 0;
  core_counts(&logical, &physical);
  if (logical <= 0) return std::nullopt;
  return logical;
}

std::optional<std::string> frequency_governor() { return std::nullopt; }
std::optional<std::string> kernel() { return std::nullopt; }
std::optional<std::string> distribution() { return std::nullopt; }
std::optional<std::string> clock_source() { return std::nullopt; }
std::optional<load_average> current_load() { return std::nullopt; }
std::optional<x_server_facts> describe_x_server(bool) { return std::nullopt; }

void virtualisation(environment& env) {
  env.vm = virtual_machine();
  env.container = "none";  // not looked for on Windows
}

void system_facts(environment& env) {
  const windows_facts f = windows_machine();
  if (!f.windows.empty()) env.windows = f.windows;
  if (!f.windows_version.empty()) {
    env.windows_version = f.windows_version;
    env.windows_build = f.windows_build;
  }
  if (f.physical_cores > 0) env.physical_cores = f.physical_cores;
  if (!f.power_plan_guid.empty()) {
    env.power_plan = f.power_plan.empty() ? f.power_plan_guid : f.power_plan;
    env.power_plan_high_performance = f.power_plan_fast;
    if (!f.power_mode.empty()) env.power_mode = f.power_mode;
    if (f.fast_power_plan_known) env.fast_power_plan = f.fast_power_plan;
    env.best_performance_mode_offered = f.best_performance_mode_offered;
  }
  env.under_wine = !f.wine_version.empty();
  if (!f.wine_version.empty()) env.wine_version = f.wine_version;
  if (f.display_width > 0)
    env.display = display_facts{f.display_width, f.display_height, f.display_dpi,
                                f.display_scaling};
  // Nothing else should run when the runs begin.
  const processor_sample before = sample_processors();
  Sleep(busy_sample_ms);
  runs_began = sample_processors();
  const double busy = busy_cores(before, runs_began);
  if (busy >= 0) env.busy_cores_start = rounded(busy, 100);
}

void facts_at_end(environment& env) {
  const processor_sample now = sample_processors();
  const double machine = busy_cores(runs_began, now);
  if (machine < 0 || now.wall <= runs_began.wall) return;
  // The report's and its programs' own work is taken out: what is left is other programs'.
  const double seconds = double(now.wall - runs_began.wall) / 1e7;
  const double own =
      env.report_processor_seconds.value_or(0) + env.programs_processor_seconds.value_or(0);
  env.other_work_cores = rounded(std::max(0.0, machine - own / seconds), 100);
}

namespace {

// The step a clock advances in, as seen here: the mean of a few steps (a tick count of
// 15.625 ms shows steps of 15 and 16). A gap where this thread was kept off the processor
// spans several steps and is left out. Unknown when the clock does not step within half a
// second.
template <typename Clock>
std::optional<double> seen_step_ms(Clock now_ms) {
  constexpr size_t steps = 8;
  const ULONGLONG give_up = GetTickCount64() + 500;
  std::vector<int64_t> seen;
  int64_t last = now_ms();
  while (seen.size() < steps && GetTickCount64() < give_up) {
    const int64_t t = now_ms();
    if (t == last) continue;
    seen.push_back(t - last);
    last = t;
  }
  if (seen.empty()) return std::nullopt;
  const int64_t smallest = *std::min_element(seen.begin(), seen.end());
  double sum = 0;
  int n = 0;
  for (const int64_t d : seen)
    if (d * 2 < smallest * 3) {
      sum += double(d);
      ++n;
    }
  return rounded(sum / n, 1000);
}

}  // namespace

void describe_clock(program_file& file) {
  // console_benchmark times with the C runtime's clock(), which on Windows counts the time
  // since the process started; drawing_benchmark with the system's tick count. The report
  // uses the same runtime and system, so their steps are seen here.
  if (file.program == "console_benchmark") {
    file.clock = clock_since_process_start;
    file.clock_step_ms = seen_step_ms(
        [] { return int64_t(std::clock()) * 1000 / CLOCKS_PER_SEC; });
  } else if (file.program == "drawing_benchmark") {
    file.clock = clock_since_system_start;
    file.clock_step_ms = seen_step_ms([] { return int64_t(GetTickCount64()); });
  }
}

void describe_own_build(program_file& file) {
  // The programs beside the report came from its build; the commit is not known on Windows,
  // where the build's source tree is not at hand.
  file.build_type = REPORT_BUILD_TYPE;
  file.compiler = REPORT_COMPILER;
  file.compiler_flags = REPORT_COMPILER_FLAGS;
  file.sanitizers = bool(REPORT_SANITIZE);
}

}  // namespace report
