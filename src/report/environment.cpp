// The environment as data: gathered from the fact functions, turned into warnings, written
// to and read from the result file, and listed for the tables.
#include "environment.h"
#include "machine_signs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "file_names.h"
#include "system.h"

using nlohmann::json;

namespace report {

namespace {

template <typename T>
json optional_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

template <typename T>
std::optional<T> optional_field(const json& j, const char* name) {
  if (!j.is_object() || !j.contains(name)) return std::nullopt;
  try {
    if (j.at(name).is_null()) return std::nullopt;
    return j.at(name).get<T>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string text_or_dash(const std::optional<std::string>& v) { return v ? *v : "-"; }
template <typename T>
std::string number_or_dash(const std::optional<T>& v) {
  if (!v) return "-";
  std::ostringstream s;
  s << *v;
  return s.str();
}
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

std::string clock_text(const program_file& p) {
  if (!p.clock) return "-";
  return *p.clock + (p.clock_step_ms ? ", in steps of " + step_text(*p.clock_step_ms) : "");
}

// Steps closer than this are one granularity: a millisecond figure cannot tell them apart.
constexpr double same_step_ms = 0.5;

}  // namespace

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
    if (!in.bad()) f.sha256 = sha256_hex(bytes);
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

std::vector<std::string> environment_warnings(const environment& env) {
  std::vector<std::string> w;
  for (const program_file& p : env.programs) {
    if (!p.build_type) {
      w.push_back(p.program + " (" + p.path +
                  ") is not this report's own build: how it was built is unknown");
      continue;
    }
    if (*p.build_type != optimised_build)
      w.push_back(p.program + " was built as " +
                  (p.build_type->empty() ? std::string("no build type") : *p.build_type) +
                  ", not " + optimised_build + ": the figures are not those of an optimised build");
    if (p.sanitizers.value_or(false))
      w.push_back(p.program + " was built with sanitizers: its figures are much slower");
  }
  if (env.frequency_governor && *env.frequency_governor != fixed_governor)
    w.push_back("frequency scaling is not fixed (governor " + *env.frequency_governor +
                "): the processor's speed may change during a run");
  if ((env.load_start && (*env.load_start)[0] >= busy_load_at_start) ||
      (env.load_end && (*env.load_end)[0] >= busy_load_at_end)) {
    std::ostringstream m;
    m << "the machine was busy (load average "
      << (env.load_start ? number_or_dash(std::optional<double>((*env.load_start)[0])) : "-")
      << " at the start, "
      << (env.load_end ? number_or_dash(std::optional<double>((*env.load_end)[0])) : "-")
      << " at the end): other work took processor time from the runs";
    w.push_back(m.str());
  }
  const bool busy_at_start = env.busy_cores_start && *env.busy_cores_start >= busy_cores_at_start;
  if (busy_at_start ||
      (env.other_work_cores && *env.other_work_cores >= other_work_cores_during_runs)) {
    std::ostringstream m;
    m << "the machine was busy (other work of "
      << number_or_dash(env.busy_cores_start) << " processors at the start, "
      << number_or_dash(env.other_work_cores)
      << " during the runs): other work took processor time from the runs";
    w.push_back(m.str());
  }
  if (env.power_plan_high_performance && !*env.power_plan_high_performance &&
      env.power_mode.value_or("") != best_performance_mode) {
    std::string m = "the power plan is " + env.power_plan.value_or("unknown") +
                    ", not high performance";
    if (env.power_mode) m += ", the power mode " + *env.power_mode;
    m += ": the processor's speed may change during a run";
    // Advice only for what this machine offers; a file from before these facts gives none.
    std::vector<std::string> choices;
    if (env.best_performance_mode_offered.value_or(false))
      choices.push_back(std::string("the power mode \"") + best_performance_mode +
                        "\" (Settings, System, Power)");
    if (env.fast_power_plan && !env.fast_power_plan->empty())
      choices.push_back("the power plan \"" + *env.fast_power_plan +
                        "\" (Control Panel, Power Options)");
    if (!choices.empty())
      m += "; choose " + choices[0] + (choices.size() > 1 ? " or " + choices[1] : "");
    else if (env.best_performance_mode_offered && env.fast_power_plan)
      m += "; this machine offers no faster power setting";
    w.push_back(m);
  }
  if (env.vm != "none" && !env.vm.empty())
    w.push_back("a virtual machine (" + env.vm + "): the host shares its processors with others");
  if (env.x_server && env.x_server->kind == "private Xvfb")
    w.push_back("a virtual X server (a private Xvfb): the drawing figures are not those of a "
                "screen");
  else if (env.x_server && env.x_server->is_virtual.value_or(false))
    w.push_back("a virtual X server (no video modes, no DRI: Xvfb, Xvnc or the like): the "
                "drawing figures are not those of a screen");
  if (env.under_wine.value_or(false))
    w.push_back("the programs ran under Wine" +
                (env.wine_version ? " " + *env.wine_version : std::string()) +
                ": console, timers and drawing go through Wine and X, so the figures are not "
                "those of Windows");
  return w;
}

json to_json(const environment& env) {
  json e;
  e["host"] = env.host;
  e["cpu_model"] = optional_json(env.cpu_model);
  e["cores"] = optional_json(env.cores);
  e["frequency_governor"] = optional_json(env.frequency_governor);
  e["kernel"] = optional_json(env.kernel);
  e["distribution"] = optional_json(env.distribution);
  e["virtualisation"] = {{"vm", env.vm}, {"container", env.container}};
  e["load_average_start"] = optional_json(env.load_start);
  e["load_average_end"] = optional_json(env.load_end);
  e["clock_source"] = optional_json(env.clock_source);
  e["programs"] = json::array();
  for (const program_file& p : env.programs)
    e["programs"].push_back({{"program", p.program},
                             {"path", p.path},
                             {"size", optional_json(p.size)},
                             {"modified", optional_json(p.modified)},
                             {"sha256", optional_json(p.sha256)},
                             {"build_type", optional_json(p.build_type)},
                             {"compiler", optional_json(p.compiler)},
                             {"compiler_flags", optional_json(p.compiler_flags)},
                             {"sanitizers", optional_json(p.sanitizers)},
                             {"git_commit", optional_json(p.git_commit)},
                             {"git_tree_clean", optional_json(p.git_tree_clean)},
                             {"clock", optional_json(p.clock)},
                             {"clock_step_ms", optional_json(p.clock_step_ms)}});
  if (env.x_server) {
    const x_server_facts& x = *env.x_server;
    e["x_server"] = {{"display", x.display},         {"kind", x.kind},
                     {"vendor", optional_json(x.vendor)},   {"release", optional_json(x.release)},
                     {"screen", optional_json(x.screen)},   {"depth", optional_json(x.depth)},
                     {"mit_shm", optional_json(x.mit_shm)}, {"virtual", optional_json(x.is_virtual)}};
    if (x.error) e["x_server"]["error"] = *x.error;
  } else {
    e["x_server"] = nullptr;
  }
  e["report_processor_seconds"] = optional_json(env.report_processor_seconds);
  e["programs_processor_seconds"] = optional_json(env.programs_processor_seconds);
  e["windows"] = optional_json(env.windows);
  e["windows_version"] = optional_json(env.windows_version);
  e["windows_build"] = optional_json(env.windows_build);
  e["physical_cores"] = optional_json(env.physical_cores);
  e["power_plan"] = optional_json(env.power_plan);
  e["power_plan_high_performance"] = optional_json(env.power_plan_high_performance);
  e["power_mode"] = optional_json(env.power_mode);
  e["fast_power_plan"] = optional_json(env.fast_power_plan);
  e["best_performance_mode_offered"] = optional_json(env.best_performance_mode_offered);
  e["under_wine"] = optional_json(env.under_wine);
  e["wine_version"] = optional_json(env.wine_version);
  if (env.display)
    e["display"] = {{"width", env.display->width},
                    {"height", env.display->height},
                    {"dpi", env.display->dpi},
                    {"scaling", env.display->scaling}};
  else
    e["display"] = nullptr;
  e["busy_cores_start"] = optional_json(env.busy_cores_start);
  e["other_work_cores"] = optional_json(env.other_work_cores);
  return e;
}

environment environment_from_json(const json& j) {
  environment e;
  e.host = optional_field<std::string>(j, "host").value_or("");
  e.cpu_model = optional_field<std::string>(j, "cpu_model");
  e.cores = optional_field<int64_t>(j, "cores");
  e.frequency_governor = optional_field<std::string>(j, "frequency_governor");
  e.kernel = optional_field<std::string>(j, "kernel");
  e.distribution = optional_field<std::string>(j, "distribution");
  e.clock_source = optional_field<std::string>(j, "clock_source");
  if (j.is_object() && j.contains("virtualisation")) {
    e.vm = optional_field<std::string>(j.at("virtualisation"), "vm").value_or("none");
    e.container = optional_field<std::string>(j.at("virtualisation"), "container").value_or("none");
  }
  e.load_start = optional_field<load_average>(j, "load_average_start");
  e.load_end = optional_field<load_average>(j, "load_average_end");
  if (j.is_object() && j.contains("programs") && j.at("programs").is_array()) {
    for (const json& o : j.at("programs")) {
      program_file p;
      p.program = optional_field<std::string>(o, "program").value_or("");
      p.path = optional_field<std::string>(o, "path").value_or("");
      p.size = optional_field<int64_t>(o, "size");
      p.modified = optional_field<std::string>(o, "modified");
      p.sha256 = optional_field<std::string>(o, "sha256");
      p.build_type = optional_field<std::string>(o, "build_type");
      p.compiler = optional_field<std::string>(o, "compiler");
      p.compiler_flags = optional_field<std::string>(o, "compiler_flags");
      p.sanitizers = optional_field<bool>(o, "sanitizers");
      p.git_commit = optional_field<std::string>(o, "git_commit");
      p.git_tree_clean = optional_field<bool>(o, "git_tree_clean");
      p.clock = optional_field<std::string>(o, "clock");
      p.clock_step_ms = optional_field<double>(o, "clock_step_ms");
      e.programs.push_back(p);
    }
  }
  if (j.is_object() && j.contains("x_server") && j.at("x_server").is_object()) {
    const json& o = j.at("x_server");
    x_server_facts x;
    x.display = optional_field<std::string>(o, "display").value_or("");
    x.kind = optional_field<std::string>(o, "kind").value_or("");
    x.vendor = optional_field<std::string>(o, "vendor");
    x.release = optional_field<int64_t>(o, "release");
    x.screen = optional_field<std::string>(o, "screen");
    x.depth = optional_field<int64_t>(o, "depth");
    x.mit_shm = optional_field<bool>(o, "mit_shm");
    x.is_virtual = optional_field<bool>(o, "virtual");
    x.error = optional_field<std::string>(o, "error");
    e.x_server = x;
  }
  e.report_processor_seconds = optional_field<double>(j, "report_processor_seconds");
  e.programs_processor_seconds = optional_field<double>(j, "programs_processor_seconds");
  e.windows = optional_field<std::string>(j, "windows");
  e.windows_version = optional_field<std::string>(j, "windows_version");
  e.windows_build = optional_field<int64_t>(j, "windows_build");
  e.physical_cores = optional_field<int64_t>(j, "physical_cores");
  e.power_plan = optional_field<std::string>(j, "power_plan");
  e.power_plan_high_performance = optional_field<bool>(j, "power_plan_high_performance");
  e.power_mode = optional_field<std::string>(j, "power_mode");
  e.fast_power_plan = optional_field<std::string>(j, "fast_power_plan");
  e.best_performance_mode_offered = optional_field<bool>(j, "best_performance_mode_offered");
  e.under_wine = optional_field<bool>(j, "under_wine");
  e.wine_version = optional_field<std::string>(j, "wine_version");
  if (j.is_object() && j.contains("display") && j.at("display").is_object()) {
    const json& o = j.at("display");
    display_facts d;
    d.width = optional_field<int64_t>(o, "width").value_or(0);
    d.height = optional_field<int64_t>(o, "height").value_or(0);
    d.dpi = optional_field<int64_t>(o, "dpi").value_or(0);
    d.scaling = optional_field<double>(o, "scaling").value_or(0);
    e.display = d;
  }
  e.busy_cores_start = optional_field<double>(j, "busy_cores_start");
  e.other_work_cores = optional_field<double>(j, "other_work_cores");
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

std::vector<std::string> clock_warnings(const std::vector<const environment*>& envs,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> programs;
  for (const environment* e : envs)
    for (const program_file& p : e->programs)
      if (std::find(programs.begin(), programs.end(), p.program) == programs.end())
        programs.push_back(p.program);
  std::vector<std::string> w;
  for (const std::string& program : programs) {
    // Each result's clock of this program, where its file says.
    std::vector<std::pair<const program_file*, std::string>> known;
    for (size_t k = 0; k < envs.size(); ++k)
      for (const program_file& p : envs[k]->programs)
        if (p.program == program && p.clock) known.push_back({&p, names[k]});
    bool kinds_differ = false, steps_differ = false;
    for (const auto& [p, name] : known) {
      const program_file& first = *known.front().first;
      kinds_differ |= *p->clock != *first.clock;
      steps_differ |= p->clock_step_ms && first.clock_step_ms &&
                      std::fabs(*p->clock_step_ms - *first.clock_step_ms) >= same_step_ms;
    }
    if (!kinds_differ && !steps_differ) continue;
    std::string each;
    for (const auto& [p, name] : known)
      each += (each.empty() ? "" : "; ") + clock_text(*p) + " in " + name;
    if (kinds_differ)
      w.push_back(program + " times with different clocks (" + each +
                  "): processor time leaves out the moments a program waits or other work "
                  "holds the processor, the others count them");
    else
      w.push_back(program + " times with clocks of different steps (" + each +
                  "): a duration is rounded to its clock's step, so short ones differ by up to "
                  "a step");
  }
  return w;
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
