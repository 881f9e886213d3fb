// The result file as JSON: one writer, one checking reader.
#include "result_json.h"

#include <cmath>
#include <fstream>
#include <set>

using nlohmann::json;

namespace report {

namespace {

[[noreturn]] void refuse(const std::string& message) { throw invalid_result(message); }

const json& field(const json& j, const char* name, const std::string& where) {
  if (!j.is_object() || !j.contains(name)) refuse(where + " has no field \"" + name + "\"");
  return j.at(name);
}

std::string text_field(const json& j, const char* name, const std::string& where) {
  const json& v = field(j, name, where);
  if (!v.is_string()) refuse(where + ": field \"" + name + "\" is " + v.dump() + ", not a text");
  return v.get<std::string>();
}

// The screens show whole non-negative numbers; anything else did not come from them.
int64_t whole_value(const json& v, const std::string& where, const std::string& name) {
  if (!v.is_number_integer() || (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0))
    refuse(where + ": field \"" + name + "\" holds " + v.dump() +
           ", not a whole non-negative number");
  return v.get<int64_t>();
}

}  // namespace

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
    if (f.scale != 1) o["scale"] = f.scale;
    o["values"] = f.values;
    o["median"] = f.stats.median;
    o["median_interval"] = {f.stats.median_low, f.stats.median_high};
    o["min"] = f.stats.min;
    o["max"] = f.stats.max;
    o["spread"] = std::isinf(f.stats.spread) ? json(nullptr) : json(f.stats.spread);
    o["wide_spread"] = f.stats.wide;
    json outliers = json::array();
    for (size_t k : f.stats.outliers) outliers.push_back(k);
    o["outliers"] = outliers;
    j["figures"].push_back(o);
  }
  return j;
}

std::string result_file_text(const result& r) {
  // A program's screen may hold any bytes; what the file holds stays UTF-8.
  return to_json(r).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

result from_json(const json& j) {
  if (!j.is_object() || !j.contains("format") || j.at("format") != result_format)
    refuse(std::string("not a result file of this report (its \"format\" is not \"") +
           result_format + "\")");
  const json& v = field(j, "version", "the file");
  if (!v.is_number_integer() || (v.get<int64_t>() != 1 && v.get<int64_t>() != result_version))
    refuse("result file version " + v.dump() + "; this report reads versions 1 and " +
           std::to_string(result_version));
  result r;
  try {
    r.created = j.value("created", "");
    r.label = j.value("label", "");
    r.complete = j.value("complete", true);
    r.stopped = j.value("stopped", "");
    r.runs_per_program = j.value("runs_per_program", 0);
    r.warmup_runs = j.value("warmup_runs", 0);
    if (j.contains("environment")) r.env = environment_from_json(j.at("environment"));
    if (j.contains("warnings")) r.warnings = j.at("warnings").get<std::vector<std::string>>();
    if (j.contains("runs")) {
      for (const json& o : j.at("runs")) {
        run_record run;
        run.program = text_field(o, "program", "a run");
        run.run = o.value("run", 0);
        const std::string where = "run " + std::to_string(run.run) + " of " + run.program;
        run.ok = o.value("ok", false);
        run.error = o.value("error", "");
        if (o.contains("screen")) run.screen = o.at("screen").get<std::vector<std::string>>();
        run.language = o.value("language", "");
        if (o.contains("screen_differences"))
          run.screen_differences = o.at("screen_differences").get<std::vector<std::string>>();
        if (o.contains("usage"))
          for (auto it = o.at("usage").begin(); it != o.at("usage").end(); ++it)
            run.usage[it.key()] = whole_value(*it, where, "usage." + it.key());
        if (o.contains("usage_absent"))
          run.usage_absent = o.at("usage_absent").get<std::map<std::string, std::string>>();
        if (o.contains("figures"))
          for (auto it = o.at("figures").begin(); it != o.at("figures").end(); ++it)
            run.figures[it.key()] = whole_value(*it, where, "figures." + it.key());
        r.runs.push_back(run);
      }
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const json& o : field(j, "figures", "the file")) {
      figure_result f;
      f.program = text_field(o, "program", "a figure");
      f.key = text_field(o, "key", "a figure of " + f.program);
      const std::string where = "figure " + f.program + "." + f.key;
      if (!seen.insert({f.program, f.key}).second) refuse(where + " appears twice");
      f.label = o.contains("label") ? text_field(o, "label", where) : f.key;
      f.unit = text_field(o, "unit", where);
      const std::string better = text_field(o, "better", where);
      if (better != "higher" && better != "lower")
        refuse(where + ": field \"better\" is \"" + better + "\", not \"higher\" or \"lower\"");
      f.higher_is_better = better == "higher";
      if (const figure_place* place = find_place(f.program, f.key)) {
        if (place->higher_is_better != f.higher_is_better)
          refuse(where + ": field \"better\" is \"" + better + "\"; this figure is better " +
                 (place->higher_is_better ? "higher" : "lower"));
        if (place->unit != f.unit)
          refuse(where + ": field \"unit\" is \"" + f.unit + "\"; this figure is in " + place->unit);
      }
      // Values in 1/scale unit; a file without it holds whole units.
      if (o.contains("scale")) f.scale = whole_value(o.at("scale"), where, "scale");
      if (f.scale < 1) refuse(where + ": field \"scale\" is 0, not a whole positive number");
      if (const figure_place* place = find_place(f.program, f.key); place && place->scale != f.scale)
        refuse(where + ": field \"scale\" is " + std::to_string(f.scale) + "; this figure's is " +
               std::to_string(place->scale));
      const json& values = field(o, "values", where);
      if (!values.is_array()) refuse(where + ": field \"values\" is not a list");
      for (const json& x : values) f.values.push_back(whole_value(x, where, "values"));
      if (f.values.empty()) refuse(where + " has no values");
      // The per-run values are the data; the summary is derived from them.
      f.stats = summarise(f.values);
      r.figures.push_back(f);
    }
  } catch (const json::exception& e) {
    refuse(std::string("a field has the wrong type: ") + e.what());
  }
  return r;
}

result read_result_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw invalid_result(path + ": cannot be read");
  json j;
  try {
    j = json::parse(in);
  } catch (const json::parse_error& e) {
    throw invalid_result(path + ": not JSON (" + e.what() + ")");
  }
  try {
    return from_json(j);
  } catch (const invalid_result& e) {
    throw invalid_result(path + ": " + e.what());
  }
}

}  // namespace report
