// The environment as data: the facts the system's file gathers put together at the start of
// a report, and listed for the tables and comparisons. The warnings are in
// environment_warnings.cpp, the JSON with the result file's (result_json.cpp).
#include "environment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "build_mark.h"
#include "file_names.h"
#include "system.h"

namespace report {

namespace {

std::string text_or_dash(const std::optional<std::string>& v) { return v ? *v : "-"; }
std::string yes_no(const std::optional<bool>& v) { return v ? (*v ? "yes" : "no") : "-"; }
std::string load_text(const std::optional<load_average>& l) {
  if (!l) return "-";
  std::ostringstream s;
  s << (*l)[0] << " " << (*l)[1] << " " << (*l)[2];
  return s.str();
}

std::string step_text(double ms) {
  std::ostringstream s;
  s << ms << " ms";
  return s.str();
}

}  // namespace

std::string clock_text(const program_file& p) {
  if (!p.clock) return "-";
  return *p.clock + (p.clock_step_ms ? ", in steps of " + step_text(*p.clock_step_ms) : "");
}

double rounded(double v, double steps) { return std::round(v * steps) / steps; }

program_file describe_program_file(const std::string& program, const std::string& path) {
  program_file f;
  f.program = program;
  f.path = path;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_path(path), ec);
  if (!ec) f.size = int64_t(size);
  const auto written = std::filesystem::last_write_time(file_path(path), ec);
  if (!ec) {
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
    f.modified = system::utc_time(std::chrono::system_clock::to_time_t(system),
                                  "%Y-%m-%dT%H:%M:%SZ");
  }
  std::ifstream in(file_path(path), std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) {
      f.sha256 = sha256_hex(bytes);
      if (const auto mark = find_build_mark(bytes)) {
        f.version = mark->version;
        f.git_commit = mark->commit;
        f.git_tree_clean = mark->tree_clean;
      }
    }
  }
  return f;
}

environment environment_at_start(const std::vector<program_to_run>& programs, bool with_display,
                                 bool private_server) {
  environment e;
  e.host = system::host_name();
  e.cpu_model = system::cpu_model();
  e.cores = system::core_count();
  e.frequency_governor = system::frequency_governor();
  e.kernel = system::kernel();
  e.distribution = system::distribution();
  e.clock_source = system::clock_source();
  system::virtualisation(e);
  e.load_start = system::current_load();
  system::system_facts(e);
  for (const program_to_run& p : programs) {
    program_file f = describe_program_file(p.program, p.path);
    if (p.own_build) system::describe_own_build(f);
    system::describe_clock(f);
    e.programs.push_back(f);
  }
  if (with_display) e.x_server = system::describe_x_server(private_server);
  return e;
}

std::vector<std::pair<std::string, std::string>> environment_facts(const environment& env) {
  std::vector<std::pair<std::string, std::string>> f = {
      {"host", env.host},
      {"cpu_model", text_or_dash(env.cpu_model)},
      {"cores", number_or_dash(env.cores)},
      {"frequency_governor", text_or_dash(env.frequency_governor)},
      {"kernel", text_or_dash(env.kernel)},
      {"distribution", text_or_dash(env.distribution)},
      {"virtualisation", env.vm + ", container " + env.container},
      {"load_average_start", load_text(env.load_start)},
      {"load_average_end", load_text(env.load_end)},
      {"clock_source", text_or_dash(env.clock_source)},
  };
  for (const program_file& p : env.programs) {
    const std::string n = p.program + ".";
    f.push_back({n + "path", p.path});
    f.push_back({n + "size", number_or_dash(p.size)});
    f.push_back({n + "modified", text_or_dash(p.modified)});
    f.push_back({n + "sha256", text_or_dash(p.sha256)});
    f.push_back({n + "version", text_or_dash(p.version)});
    f.push_back({n + "build_type", text_or_dash(p.build_type)});
    f.push_back({n + "compiler", text_or_dash(p.compiler)});
    f.push_back({n + "compiler_flags", text_or_dash(p.compiler_flags)});
    f.push_back({n + "sanitizers", yes_no(p.sanitizers)});
    f.push_back({n + "git_commit", text_or_dash(p.git_commit)});
    f.push_back({n + "git_tree_clean", yes_no(p.git_tree_clean)});
    if (p.clock) f.push_back({n + "clock", clock_text(p)});
  }
  if (env.x_server) {
    const x_server_facts& x = *env.x_server;
    f.push_back({"x_server.display", x.display});
    f.push_back({"x_server.kind", x.kind});
    if (x.error) f.push_back({"x_server.error", *x.error});
    f.push_back({"x_server.vendor", text_or_dash(x.vendor)});
    f.push_back({"x_server.release", number_or_dash(x.release)});
    f.push_back({"x_server.screen", text_or_dash(x.screen)});
    f.push_back({"x_server.depth", number_or_dash(x.depth)});
    f.push_back({"x_server.mit_shm", yes_no(x.mit_shm)});
    f.push_back({"x_server.virtual", yes_no(x.is_virtual)});
  }
  // A Windows machine's own facts; a Linux result lists none of them.
  if (env.windows || env.windows_version || env.under_wine) {
    f.push_back({"windows", text_or_dash(env.windows)});
    f.push_back({"windows_version", text_or_dash(env.windows_version)});
    f.push_back({"physical_cores", number_or_dash(env.physical_cores)});
    f.push_back({"power_plan", text_or_dash(env.power_plan)});
    f.push_back({"power_mode", text_or_dash(env.power_mode)});
    f.push_back({"under_wine", yes_no(env.under_wine)});
    f.push_back({"wine_version", text_or_dash(env.wine_version)});
    f.push_back({"display", env.display ? std::to_string(env.display->width) + "x" +
                                              std::to_string(env.display->height) + " at " +
                                              number_or_dash(std::optional<double>(
                                                  env.display->scaling * 100)) + " %"
                                        : "-"});
    f.push_back({"busy_cores_start", number_or_dash(env.busy_cores_start)});
    f.push_back({"other_work_cores", number_or_dash(env.other_work_cores)});
  }
  f.push_back({"report_processor_seconds", number_or_dash(env.report_processor_seconds)});
  f.push_back({"programs_processor_seconds", number_or_dash(env.programs_processor_seconds)});
  return f;
}

std::vector<std::array<std::string, 3>> environment_differences(const environment& a,
                                                                const environment& b) {
  // The facts that make figures less comparable; processor times always differ.
  auto wanted = [](const std::string& name) {
    return name.find("processor_seconds") == std::string::npos &&
           name.find(".modified") == std::string::npos && name.find(".path") == std::string::npos;
  };
  const auto fa = environment_facts(a), fb = environment_facts(b);
  std::vector<std::array<std::string, 3>> out;
  auto value_in = [](const std::vector<std::pair<std::string, std::string>>& facts,
                     const std::string& name) -> std::string {
    for (const auto& [n, v] : facts)
      if (n == name) return v;
    return "-";
  };
  for (const auto& [name, va] : fa) {
    if (!wanted(name)) continue;
    const std::string vb = value_in(fb, name);
    if (va != vb) out.push_back({name, va, vb});
  }
  for (const auto& [name, vb] : fb)
    if (wanted(name) && value_in(fa, name) == "-" && vb != "-") {
      bool listed = false;
      for (const auto& d : out) listed |= d[0] == name;
      if (!listed) out.push_back({name, "-", vb});
    }
  return out;
}

}  // namespace report
