// What the figures came from: the machine, each program file that ran, the load and the X
// server, as one typed struct. The facts are gathered by one small function each (system.h:
// the system's own file provides them); the warnings are derived from the struct alone, so
// they read the same from a result file as from a run (environment_warnings.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace report {

// One program file as it ran. The build facts are set only where they are known to describe
// that file: the programs of the report's own build folder.
struct program_file {
  std::string program;  // "console_benchmark", "drawing_benchmark"
  std::string path;
  std::optional<int64_t> size;
  std::optional<std::string> modified;  // UTC, ISO 8601
  std::optional<std::string> sha256;
  // From the build mark inside the file (build_mark.h): unknown for a program without one.
  std::optional<std::string> version;
  std::optional<std::string> build_type, compiler, compiler_flags;
  std::optional<bool> sanitizers;
  // The commit the file was built from and whether that tree had uncommitted changes, from
  // its build mark as well.
  std::optional<std::string> git_commit;
  std::optional<bool> git_tree_clean;
  // The clock the program's durations come from (one of the clock_* names below) and the
  // step it advances in, in milliseconds; unknown in files of earlier reports.
  std::optional<std::string> clock;
  std::optional<double> clock_step_ms;
};

// What a program's clock counts. Processor time leaves out the moments the program waits or
// is kept off the processor by other work; the others count them.
constexpr const char* clock_processor_time = "processor time";
constexpr const char* clock_since_process_start = "time since the process started";
constexpr const char* clock_since_system_start = "time since the system started";

struct x_server_facts {
  std::string display;
  std::string kind;  // "private Xvfb", "existing display"
  std::optional<std::string> vendor, screen, error;
  std::optional<int64_t> release, depth;
  std::optional<bool> mit_shm, is_virtual;
};

using load_average = std::array<double, 3>;  // 1, 5 and 15 minutes

struct display_facts {
  int64_t width = 0, height = 0;  // the primary display in device pixels
  int64_t dpi = 0;                // 96 at 100 % scaling
  double scaling = 0;             // 1.0, 1.25, 1.5...
};

struct environment {
  std::string host;
  std::optional<std::string> cpu_model, frequency_governor, kernel, distribution, clock_source;
  std::optional<int64_t> cores;
  std::string vm = "none", container = "none";
  std::optional<load_average> load_start, load_end;
  std::vector<program_file> programs;
  std::optional<x_server_facts> x_server;
  std::optional<double> report_processor_seconds, programs_processor_seconds;
  // Windows only (null on Linux, as the Linux-only facts above are null on Windows). Windows
  // keeps no load average: busy_cores_start is the machine's work in processors' worth over a
  // second before the first run, other_work_cores that of other programs during the runs.
  std::optional<std::string> windows;          // "Windows 11 Pro 23H2"
  std::optional<std::string> windows_version;  // "10.0.22631"
  std::optional<int64_t> windows_build, physical_cores;
  std::optional<std::string> power_plan;
  std::optional<bool> power_plan_high_performance;
  // The power mode over the Balanced plan ("Best performance", "Balanced", ...), null where
  // there is none; what this machine offers to run faster: an installed plan that keeps the
  // clock up, by its name ("" none), and whether the power mode can be set to Best performance.
  std::optional<std::string> power_mode;
  std::optional<std::string> fast_power_plan;
  std::optional<bool> best_performance_mode_offered;
  std::optional<bool> under_wine;
  std::optional<std::string> wine_version;
  std::optional<display_facts> display;
  std::optional<double> busy_cores_start, other_work_cores;
};

// Size, modification time and content hash of the file at path (portable).
program_file describe_program_file(const std::string& program, const std::string& path);
std::string sha256_hex(const std::string& bytes);

// The facts at the start of a report; own_build: which of the paths are the build folder's own
// programs.
struct program_to_run {
  std::string program, path;
  bool own_build = false;
};
environment environment_at_start(const std::vector<program_to_run>& programs, bool with_display,
                                 bool private_server);

// v rounded to 1/steps (load averages to hundredths, processor times to milliseconds).
double rounded(double v, double steps);

// "name: value" pairs of the facts that differ between two environments (host, processor,
// commit, build, load, display...), for a comparison.
std::vector<std::array<std::string, 3>> environment_differences(const environment& a,
                                                                const environment& b);
// Every fact as "name", "value", in a fixed order, for the tables.
std::vector<std::pair<std::string, std::string>> environment_facts(const environment& env);

// A number as the facts and warnings show it; "-" when unknown.
template <typename T>
std::string number_or_dash(const std::optional<T>& v) {
  if (!v) return "-";
  std::ostringstream s;
  s << *v;
  return s.str();
}
// A program's clock as the facts and warnings show it: "processor time, in steps of 1 ms".
std::string clock_text(const program_file& p);

}  // namespace report
