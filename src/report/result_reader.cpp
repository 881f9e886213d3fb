// The result file as JSON, read: a checking reader that trusts nothing in the file, since a
// result may come from anywhere. The writer is result_writer.cpp.
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "file_names.h"
#include "result_json.h"
#include "text.h"

using nlohmann::json;

namespace report {

namespace {

// A message quotes at most this many characters of a text from the file, cleaned for the
// terminal: a hostile file gets its refusal, not a screenful of its own bytes.
constexpr size_t quoted_characters = 40;

std::string piece(const std::string& text) {
  const std::string clean =
      printable(valid_utf8(text.substr(0, std::min(text.size(), quoted_characters * 4 + 4))));
  size_t characters = 0;
  for (size_t k = 0; k < clean.size(); ++k) {
    if ((static_cast<unsigned char>(clean[k]) & 0xC0) == 0x80) continue;
    if (++characters > quoted_characters) return clean.substr(0, k) + "\u2026";
  }
  return text.size() > quoted_characters * 4 + 4 ? clean + "\u2026" : clean;
}

// A value from the file as a message shows it: a scalar (cut short), or what kind of value it is.
std::string value_piece(const json& v) {
  if (v.is_string()) return "\"" + piece(v.get_ref<const std::string&>()) + "\"";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return piece(v.dump());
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

[[noreturn]] void refuse(const std::string& message) { throw invalid_result(message); }

const json& field(const json& j, const char* name, const std::string& where) {
  if (!j.is_object() || !j.contains(name)) refuse(where + " has no field \"" + name + "\"");
  return j.at(name);
}

std::string text_field(const json& j, const char* name, const std::string& where) {
  const json& v = field(j, name, where);
  if (!v.is_string()) refuse(where + ": field \"" + name + "\" is " + value_piece(v) + ", not a text");
  return v.get<std::string>();
}

// The screens show whole non-negative numbers; anything else did not come from them.
int64_t whole_value(const json& v, const std::string& where, const std::string& name) {
  if (!v.is_number_integer() || (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0))
    refuse(where + ": field \"" + name + "\" holds " + value_piece(v) +
           ", not a whole non-negative number");
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
    refuse(where + ": field \"" + name + "\" holds " + value_piece(v) +
           ", beyond the largest whole number the report keeps (" +
           std::to_string(std::numeric_limits<int64_t>::max()) + ")");
  return v.get<int64_t>();
}

// Where a run keeps a figure's value: what its screen showed, or, for memory and processor
// time, the report's own measure of the run.
const std::map<std::string, int64_t>& values_of(const run_record& run, const std::string& key) {
  const figure_place* place = find_place(run.program, key);
  return place && place->row < 0 ? run.usage : run.figures;
}

// The file's runs and its figures must tell the same story: each figure's values are what the
// runs of its program showed (or measured) of it, in run order, and every figure a run showed
// is a figure.
void check_runs_against_figures(const result& r) {
  std::map<std::string, int> runs_of;
  for (const run_record& run : r.runs)
    if (++runs_of[run.program] > max_runs)
      refuse("field \"runs\" holds more than " + std::to_string(max_runs) + " runs of " +
             run.program + ", the most the report reads");
  for (const figure_result& f : r.figures) {
    const std::string where = "figure " + f.program + "." + f.key;
    std::vector<const run_record*> shown;
    for (const run_record& run : r.runs)
      if (run.program == f.program && values_of(run, f.key).count(f.key)) shown.push_back(&run);
    if (shown.size() != f.values.size())
      refuse(where + ": field \"values\" holds " + std::to_string(f.values.size()) +
             " value(s), but field \"runs\" shows it in " + std::to_string(shown.size()));
    for (size_t k = 0; k < shown.size(); ++k)
      if (const int64_t v = values_of(*shown[k], f.key).at(f.key); v != f.values[k])
        refuse(where + ": field \"values\" holds " + std::to_string(f.values[k]) + " as value " +
               std::to_string(k + 1) + ", but run " + std::to_string(shown[k]->run) + " showed " +
               std::to_string(v));
  }
  const auto each_known = [&](const run_record& run, const char* field,
                              const std::map<std::string, int64_t>& values) {
    for (const auto& [key, value] : values) {
      bool known = false;
      for (const figure_result& f : r.figures) known |= f.program == run.program && f.key == key;
      if (!known)
        refuse("run " + std::to_string(run.run) + " of " + run.program + ": field \"" + field +
               "." + key + "\" holds " + std::to_string(value) + ", but field \"figures\" has no " +
               run.program + "." + key);
    }
  };
  for (const run_record& run : r.runs) {
    each_known(run, "figures", run.figures);
    each_known(run, "usage", run.usage);
  }
}

// The deepest a result file nests lists and objects is 4 (a run's figures, a program's facts in
// the environment); a little room beyond that, and nothing deeper is ever built or walked.
constexpr size_t max_nesting = 8;

// nlohmann's own document builder with the place of the value being read kept beside it, so
// that a number no double can hold (1e999) is named by its figure and field, and nesting deeper
// than any result file's is refused before it is built.
class located_parser {
 public:
  explicit located_parser(json& root) : dom_(root, false) {}
  bool null() { return value(dom_.null()); }
  bool boolean(bool v) { return value(dom_.boolean(v)); }
  bool number_integer(json::number_integer_t v) { return value(dom_.number_integer(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(dom_.number_unsigned(v)); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return value(dom_.number_float(v, s));
  }
  bool string(json::string_t& v) {
    // The figure being read, named by its own fields as they go by.
    if (places_.size() == 3 && places_[0].key == "figures" && !places_[2].array) {
      if (places_[2].key == "program") figure_program_ = v;
      if (places_[2].key == "key") figure_key_ = v;
    }
    return value(dom_.string(v));
  }
  bool binary(json::binary_t& v) { return value(dom_.binary(v)); }
  bool start_object(std::size_t n) {
    if (places_.size() == 2 && places_[0].key == "figures") figure_program_ = figure_key_ = "";
    if (too_deep()) return false;
    places_.push_back({false, "", 0});
    return dom_.start_object(n);
  }
  bool key(json::string_t& k) {
    places_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() {
    places_.pop_back();
    return value(dom_.end_object());
  }
  bool start_array(std::size_t n) {
    if (too_deep()) return false;
    places_.push_back({true, "", 0});
    return dom_.start_array(n);
  }
  bool end_array() {
    places_.pop_back();
    return value(dom_.end_array());
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    if (e.id == 406)  // a number out of range
      problem_ = field_named() + " holds " + piece(token) +
                 ", a number out of range (byte " + std::to_string(position) + ")";
    else
      problem_ = "not JSON (byte " + std::to_string(position) +
                 (token.empty() ? std::string(": the text ends early") : ", at \"" + piece(token) + "\"") +
                 ")";
    return false;
  }
  const std::string& problem() const { return problem_; }

 private:
  struct place {
    bool array;
    std::string key;  // of an object: the field now read
    size_t index;     // of an array: the element now read
  };
  // A value is complete: the next one in an array has the next index.
  bool value(bool go_on) {
    if (!places_.empty() && places_.back().array) ++places_.back().index;
    return go_on;
  }
  bool too_deep() {
    if (places_.size() < max_nesting) return false;
    problem_ = field_named() + " nests lists or objects deeper than " +
               std::to_string(max_nesting) + " levels, more than any result file does";
    return true;
  }
  // The value now read, by its figure where it belongs to one: figure P.K: field "values[1]".
  std::string field_named() const {
    const bool in_figure = places_.size() >= 3 && places_[0].key == "figures" &&
                           !figure_program_.empty() && !figure_key_.empty();
    std::string field;
    for (size_t k = in_figure ? 2 : 0; k < places_.size(); ++k)
      field += places_[k].array ? "[" + std::to_string(places_[k].index) + "]"
                                : (field.empty() ? "" : ".") + piece(places_[k].key);
    return (in_figure ? "figure " + piece(figure_program_) + "." + piece(figure_key_) +
                            ": "
                      : "") +
           "field \"" + field + "\"";
  }
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<place> places_;
  std::string figure_program_, figure_key_, problem_;
};

// The most a result file may hold: 2000 runs' screens with every figure come to a few
// megabytes; anything much larger is no result file, and a device would never end.
constexpr size_t max_file_bytes = 64u << 20;

}  // namespace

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

result from_json(const json& j) {
  if (!j.is_object() || !j.contains("format") || j.at("format") != result_format)
    refuse(std::string("not a result file of this report (its \"format\" is not \"") +
           result_format + "\")");
  const json& v = field(j, "version", "the file");
  if (!v.is_number_integer() || (v.get<int64_t>() != 1 && v.get<int64_t>() != result_version))
    refuse("result file version " + value_piece(v) + "; this report reads versions 1 and " +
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
      if (values.size() > size_t(max_runs))
        refuse(where + ": field \"values\" holds " + std::to_string(values.size()) +
               " values; the report reads at most " + std::to_string(max_runs) +
               " (the most runs it makes)");
      for (const json& x : values) f.values.push_back(whole_value(x, where, "values"));
      if (f.values.empty()) refuse(where + " has no values");
      if (o.contains("resolution")) {
        // Older files have none: their screens all showed whole numbers.
        const json& step = o.at("resolution");
        if (!step.is_number() || !(step.get<double>() > 0) || !std::isfinite(step.get<double>()))
          refuse(where + ": field \"resolution\" holds " + value_piece(step) +
                 ", not a positive number");
        f.resolution = step.get<double>();
      }
      // The per-run values are the data; the summary is derived from them.
      f.stats = summarise(f.values);
      r.figures.push_back(f);
    }
    if (j.contains("runs")) check_runs_against_figures(r);
  } catch (const json::exception& e) {
    refuse(std::string("a field has the wrong type: ") + e.what());
  }
  return r;
}

result read_result_text(std::string_view text, const std::string& file_name) {
  if (text.size() > max_file_bytes)
    throw invalid_result(file_name + ": larger than " + std::to_string(max_file_bytes >> 20) +
                         " MiB, more than any result file holds");
  json j;
  located_parser parser(j);
  if (!json::sax_parse(text, &parser)) throw invalid_result(file_name + ": " + parser.problem());
  try {
    return from_json(j);
  } catch (const invalid_result& e) {
    throw invalid_result(file_name + ": " + e.what());
  }
}

result read_result_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(file_path(path), ec))
    throw invalid_result(path + ": is a folder, not a result file");
  errno = 0;
  std::ifstream in(file_path(path), std::ios::binary);
  if (!in)
    throw invalid_result(path + ": cannot be read: " +
                         (errno ? std::strerror(errno) : "cannot be opened"));
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    // A device would never end: stop at the first byte beyond what the reader takes.
    if (text.size() > max_file_bytes) break;
  }
  if (in.bad())
    throw invalid_result(path + ": cannot be read: " +
                         (errno ? std::strerror(errno) : "read error"));
  return read_result_text(text, path);
}

}  // namespace report
