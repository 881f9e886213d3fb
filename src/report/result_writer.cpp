// The result file as JSON, written: every run's values beside their statistics and the
// machine they came from. The reader is result_reader.cpp.
#include <cmath>

#include "result_json.h"

using nlohmann::json;

namespace report {

namespace {

// An absent optional becomes JSON null, so the key is always written rather than left out.
template <typename T>
json optional_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

// Every field is written, and absent ones become null. Some keys differ from the member names:
// load_start becomes "load_average_start", and vm and container are nested under "virtualisation".
// "programs" is an array even when there are no programs.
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
                             {"version", optional_json(p.version)},
                             {"build_type", optional_json(p.build_type)},
                             {"compiler", optional_json(p.compiler)},
                             {"compiler_flags", optional_json(p.compiler_flags)},
                             {"sanitizers", optional_json(p.sanitizers)},
                             {"git_commit", optional_json(p.git_commit)},
                             {"git_tree_clean", optional_json(p.git_tree_clean)},
                             {"clock", optional_json(p.clock)},
                             {"clock_step_ms", optional_json(p.clock_step_ms)}});
  // A missing X server or display is written as null. The server's is_virtual goes under
  // "virtual", and "error" appears only when an error was recorded.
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

// Format and version head every file. Label and stopped are written only when non-empty, and a
// run's error only when the run failed.
json to_json(const result& r) {
  json j;
  j["format"] = result_format;
  j["version"] = result_version;
  j["created"] = r.created;
  if (!r.label.empty()) j["label"] = r.label;
  j["complete"] = r.complete;
  if (!r.stopped.empty()) j["stopped"] = r.stopped;
  j["runs_per_program"] = r.runs_per_program;
  j["warmup_runs"] = r.warmup_runs;
  j["environment"] = to_json(r.env);
  j["warnings"] = r.warnings;
  j["runs"] = json::array();
  for (const auto& run : r.runs) {
    json o;
    o["program"] = run.program;
    o["run"] = run.run;
    o["ok"] = run.ok;
    o["figures"] = run.figures;
    if (!run.ok) o["error"] = run.error;
    // The screen text is kept only for failed runs or runs whose screen differs from the layout,
    // so passing runs with a matching screen store none.
    if (!run.ok || !run.screen_differences.empty()) o["screen"] = run.screen;
    if (!run.language.empty()) o["language"] = run.language;
    if (!run.screen_differences.empty()) o["screen_differences"] = run.screen_differences;
    if (!run.usage.empty()) o["usage"] = run.usage;
    if (!run.usage_absent.empty()) o["usage_absent"] = run.usage_absent;
    j["runs"].push_back(o);
  }
  j["figures"] = json::array();
  for (const auto& f : r.figures) {
    json o;
    o["program"] = f.program;
    o["key"] = f.key;
    o["label"] = f.label;
    o["unit"] = f.unit;
    o["better"] = f.higher_is_better ? "higher" : "lower";
    // The scale is written only when it is not 1.
    if (f.scale != 1) o["scale"] = f.scale;
    o["values"] = f.values;
    o["resolution"] = f.resolution;
    o["median"] = f.stats.median;
    // The median interval is written as a two-element array: low, then high.
    o["median_interval"] = {f.stats.median_low, f.stats.median_high};
    o["min"] = f.stats.min;
    o["max"] = f.stats.max;
    // JSON has no infinity, so an infinite spread is written as null.
    o["spread"] = std::isinf(f.stats.spread) ? json(nullptr) : json(f.stats.spread);
    o["wide_spread"] = f.stats.wide;
    json outliers = json::array();
    for (size_t k : f.stats.outliers) outliers.push_back(k);
    o["outliers"] = outliers;
    j["figures"].push_back(o);
  }
  return j;
}

// Indents with two spaces and leaves non-ASCII characters unescaped. Invalid UTF-8 is replaced
// with U+FFFD instead of throwing, and the text ends with a newline.
std::string result_file_text(const result& r) {
  // A program's screen may hold any bytes; what the file holds stays UTF-8.
  return to_json(r).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace report
