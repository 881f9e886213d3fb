// The result file as JSON, read: a checking reader that trusts nothing in the file, since a
// result may come from anywhere. Every refusal names the field by its path and says what was
// expected; the checks that tie runs to figures go through one index, so that reading stays
// linear in the size of the file. The writer is result_writer.cpp.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <type_traits>

#include "file_names.h"
#include "number_text.h"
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

[[noreturn]] void refuse(const std::string& message) { throw invalid_result(message); }

// A field as a message names it: its path from the top of the file ("runs[3].ok"), or from the
// figure or run it belongs to ("figure drawing_benchmark.test_1: field \"values\"").
struct spot {
  std::string owner;  // "" for a path from the top of the file
  std::string path;
  spot operator/(const std::string& name) const {
    return {owner, path.empty() ? name : path + "." + name};
  }
  spot operator[](size_t index) const { return {owner, path + "[" + std::to_string(index) + "]"}; }
  std::string named() const { return (owner.empty() ? "" : owner + ": ") + "field \"" + path + "\""; }
};

[[noreturn]] void expected(const spot& at, const json& v, const std::string& what) {
  refuse(at.named() + " is " + value_piece(v) + ", expected " + what);
}

const json* member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const json& required(const json& object, const spot& at, const char* name) {
  const json* v = member(object, name);
  if (!v) refuse((at.owner.empty() ? std::string("the file") : at.owner) + " has no field \"" +
                 (at / name).path + "\"");
  return *v;
}

const json& object_at(const json& v, const spot& at) {
  if (!v.is_object()) expected(at, v, "an object");
  return v;
}

const json& list_at(const json& v, const spot& at) {
  if (!v.is_array()) expected(at, v, "a list");
  return v;
}

std::string text_at(const json& v, const spot& at) {
  if (!v.is_string()) expected(at, v, "a text");
  return v.get<std::string>();
}

bool truth_at(const json& v, const spot& at) {
  if (!v.is_boolean()) expected(at, v, "true or false");
  return v.get<bool>();
}

// A count is checked against its range before it becomes an integer: a number beyond an
// integer's range has no integer value at all.
int64_t count_at(const json& v, const spot& at, int64_t least, int64_t most) {
  const bool fits =
      v.is_number_unsigned()
          ? v.get<uint64_t>() <= uint64_t(most) && int64_t(v.get<uint64_t>()) >= least
          : v.is_number_integer() && v.get<int64_t>() >= least && v.get<int64_t>() <= most;
  if (!fits)
    expected(at, v, "a whole number from " + std::to_string(least) + " to " + std::to_string(most));
  return v.get<int64_t>();
}

std::vector<std::string> texts_at(const json& v, const spot& at) {
  std::vector<std::string> out;
  for (size_t k = 0; k < list_at(v, at).size(); ++k) out.push_back(text_at(v[k], at[k]));
  return out;
}

std::map<std::string, std::string> text_map_at(const json& v, const spot& at) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : object_at(v, at).items()) out[key] = text_at(value, at / key);
  return out;
}

// The screens show whole non-negative numbers; anything else did not come from them.
int64_t whole_value(const json& v, const spot& at) {
  if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<int64_t>() < 0))
    refuse(at.named() + " holds " + value_piece(v) + ", not a whole non-negative number");
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
    refuse(at.named() + " holds " + value_piece(v) +
           ", beyond the largest whole number the report keeps (" +
           std::to_string(std::numeric_limits<int64_t>::max()) + ")");
  return v.get<int64_t>();
}

std::map<std::string, int64_t> whole_values_at(const json& v, const spot& at) {
  std::map<std::string, int64_t> out;
  for (const auto& [key, value] : object_at(v, at).items()) out[key] = whole_value(value, at / key);
  return out;
}

// An environment fact of another type stays unknown; an integer is taken only where it fits,
// for the same reason as a count.
template <typename T>
bool holds(const json& v) {
  if constexpr (std::is_same_v<T, bool>)
    return v.is_boolean();
  else if constexpr (std::is_integral_v<T>)
    return v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max())
                                  : v.is_number_integer();
  else if constexpr (std::is_floating_point_v<T>)
    return v.is_number();
  else if constexpr (std::is_same_v<T, std::string>)
    return v.is_string();
  else
    return true;  // a list of numbers: checked element by element as it converts
}

template <typename T>
std::optional<T> optional_field(const json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !holds<T>(j.at(name))) return std::nullopt;
  try {
    return j.at(name).get<T>();
  } catch (const json::exception&) {
    return std::nullopt;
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
      p.version = optional_field<std::string>(o, "version");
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

namespace {

// The largest scale a figure's values may be kept in (the report's own are 1 and 1000).
constexpr int64_t max_scale = 1000000;
// A figure of an unknown program may say its own resolution up to its median divided by this.
constexpr double resolution_share = 1000;

// --- the file's own fields ---------------------------------------------------------------

void check_format_and_version(const json& j) {
  const json* format = j.is_object() ? member(j, "format") : nullptr;
  if (!format || *format != result_format)
    refuse(std::string("not a result file of this report (its \"format\" is not \"") +
           result_format + "\")");
  const json& v = required(j, {}, "version");
  if (!v.is_number_integer() || (v != 1 && v != result_version))
    refuse("result file version " + value_piece(v) + "; this report reads versions 1 and " +
           std::to_string(result_version));
}

// What the file says of itself: when, what it is called, how it ended, how many runs.
void read_head(const json& j, result& r) {
  if (const json* v = member(j, "created")) r.created = text_at(*v, {{}, "created"});
  if (const json* v = member(j, "label")) r.label = text_at(*v, {{}, "label"});
  if (const json* v = member(j, "complete")) r.complete = truth_at(*v, {{}, "complete"});
  if (const json* v = member(j, "stopped")) r.stopped = text_at(*v, {{}, "stopped"});
  if (const json* v = member(j, "runs_per_program"))
    r.runs_per_program = int(count_at(*v, {{}, "runs_per_program"}, 0, max_runs));
  if (const json* v = member(j, "warmup_runs"))
    r.warmup_runs = int(count_at(*v, {{}, "warmup_runs"}, 0, max_warmup_runs));
  if (const json* v = member(j, "environment")) r.env = environment_from_json(*v);
  if (const json* v = member(j, "warnings")) r.warnings = texts_at(*v, {{}, "warnings"});
}

// --- runs ------------------------------------------------------------------------------------

// What a run showed and measured, named "run 4 of drawing_benchmark" once its program and
// number are read.
void read_run_values(const json& o, const spot& at, run_record& run) {
  const spot own{"run " + std::to_string(run.run) + " of " + piece(run.program), ""};
  if (const json* v = member(o, "figures")) run.figures = whole_values_at(*v, own / "figures");
  if (const json* v = member(o, "usage")) run.usage = whole_values_at(*v, own / "usage");
  if (const json* v = member(o, "usage_absent")) run.usage_absent = text_map_at(*v, at / "usage_absent");
}

run_record read_run(const json& o, const spot& at) {
  object_at(o, at);
  run_record run;
  run.program = text_at(required(o, at, "program"), at / "program");
  if (const json* v = member(o, "run")) run.run = int(count_at(*v, at / "run", 1, max_runs));
  if (const json* v = member(o, "ok")) run.ok = truth_at(*v, at / "ok");
  if (const json* v = member(o, "error")) run.error = text_at(*v, at / "error");
  if (const json* v = member(o, "screen")) run.screen = texts_at(*v, at / "screen");
  if (const json* v = member(o, "language")) run.language = text_at(*v, at / "language");
  if (const json* v = member(o, "screen_differences"))
    run.screen_differences = texts_at(*v, at / "screen_differences");
  read_run_values(o, at, run);
  return run;
}

// --- figures ---------------------------------------------------------------------------------

// A figure of a program the report knows is read as the report shows it: its direction, unit,
// scale and the screen's resolution are the report's, and a file that says otherwise is wrong.
void check_known_figure(const figure_result& f, const spot& at, const json* resolution) {
  const figure_place* place = find_place(f.program, f.key);
  if (!place) return;
  if (place->higher_is_better != f.higher_is_better)
    refuse(at.owner + ": field \"better\" is \"" + (f.higher_is_better ? "higher" : "lower") +
           "\"; this figure is better " + (place->higher_is_better ? "higher" : "lower"));
  if (place->unit != f.unit)
    refuse(at.owner + ": field \"unit\" is \"" + piece(f.unit) + "\"; this figure is in " +
           place->unit);
  if (place->scale != f.scale)
    refuse(at.owner + ": field \"scale\" is " + std::to_string(f.scale) + "; this figure's is " +
           std::to_string(place->scale));
  if (resolution && !(resolution->is_number() && resolution->get<double>() == report::resolution))
    refuse(at.owner + ": field \"resolution\" is " + value_piece(*resolution) +
           "; this figure's is " + number_text(report::resolution) +
           ", the step its screen shows");
}

// A figure of a program the report does not know may say its own resolution, but no step so
// large beside its values that it would hide a change: at most the screens' whole unit, or a
// thousandth of the median where that is more.
double unknown_figure_resolution(const figure_result& f, const json& v, const spot& at) {
  const double most = std::max(report::resolution, f.stats.median / resolution_share);
  if (!v.is_number() || !(v.get<double>() > 0) || !std::isfinite(v.get<double>()) ||
      v.get<double>() > most)
    expected(at / "resolution", v,
             "a positive number of at most " + number_text(most) +
                 " (1, or a thousandth of the figure's median)");
  return v.get<double>();
}

std::vector<int64_t> read_values(const json& o, const spot& at) {
  const json& values = list_at(required(o, at, "values"), at / "values");
  if (values.size() > size_t(max_runs))
    refuse(at.owner + ": field \"values\" holds " + std::to_string(values.size()) +
           " values; the report reads at most " + std::to_string(max_runs) +
           " (the most runs it makes)");
  std::vector<int64_t> out;
  for (const json& x : values) out.push_back(whole_value(x, at / "values"));
  if (out.empty()) refuse(at.owner + " has no values");
  return out;
}

// The figure's own fields, named "figure drawing_benchmark.test_1" once its program and key
// are read.
figure_result read_figure(const json& o, const spot& top) {
  object_at(o, top);
  figure_result f;
  f.program = text_at(required(o, top, "program"), top / "program");
  f.key = text_at(required(o, top, "key"), top / "key");
  const spot at{"figure " + piece(f.program) + "." + piece(f.key), ""};
  f.label = member(o, "label") ? text_at(o.at("label"), at / "label") : f.key;
  f.unit = text_at(required(o, at, "unit"), at / "unit");
  const std::string better = text_at(required(o, at, "better"), at / "better");
  if (better != "higher" && better != "lower")
    refuse((at / "better").named() + " is \"" + piece(better) + "\", not \"higher\" or \"lower\"");
  f.higher_is_better = better == "higher";
  // Values in 1/scale unit; a file without it holds whole units.
  if (const json* v = member(o, "scale")) f.scale = count_at(*v, at / "scale", 1, max_scale);
  f.values = read_values(o, at);
  // The per-run values are the data; the summary is derived from them.
  f.stats = summarise(f.values);
  const json* resolution = member(o, "resolution");
  check_known_figure(f, at, resolution);
  // Older files have none: their screens all showed whole numbers.
  if (resolution && !find_place(f.program, f.key))
    f.resolution = unknown_figure_resolution(f, *resolution, at);
  return f;
}

// --- runs against figures --------------------------------------------------------------------

// The figures by program and key: every check that ties a run to a figure looks it up here.
using figure_index = std::map<std::pair<std::string, std::string>, size_t>;

void check_runs_per_program(const result& r) {
  std::map<std::string, int> runs_of;
  for (const run_record& run : r.runs)
    if (++runs_of[run.program] > max_runs)
      refuse("field \"runs\" holds more than " + std::to_string(max_runs) + " runs of " +
             piece(run.program) + ", the most the report reads");
}

// Where a run keeps a figure's value: what its screen showed, or, for memory and processor
// time, the report's own measure of the run. Each value a run holds is of a figure of the file.
void gather_shown(const run_record& run, bool usage, const figure_index& index,
                  std::vector<std::vector<std::pair<const run_record*, int64_t>>>& shown) {
  for (const auto& [key, value] : usage ? run.usage : run.figures) {
    const auto it = index.find({run.program, key});
    if (it == index.end())
      refuse("run " + std::to_string(run.run) + " of " + piece(run.program) + ": field \"" +
             (usage ? "usage." : "figures.") + piece(key) + "\" holds " + std::to_string(value) +
             ", but field \"figures\" has no " + piece(run.program) + "." + piece(key));
    const figure_place* place = find_place(run.program, key);
    if ((place && place->row < 0) == usage) shown[it->second].push_back({&run, value});
  }
}

// The file's runs and its figures must tell the same story: each figure's values are what the
// runs of its program showed (or measured) of it, in run order, and every figure a run showed
// is a figure.
void check_runs_against_figures(const result& r, const figure_index& index) {
  check_runs_per_program(r);
  std::vector<std::vector<std::pair<const run_record*, int64_t>>> shown(r.figures.size());
  for (const run_record& run : r.runs) {
    gather_shown(run, false, index, shown);
    gather_shown(run, true, index, shown);
  }
  for (size_t k = 0; k < r.figures.size(); ++k) {
    const figure_result& f = r.figures[k];
    const std::string where = "figure " + piece(f.program) + "." + piece(f.key);
    if (shown[k].size() != f.values.size())
      refuse(where + ": field \"values\" holds " + std::to_string(f.values.size()) +
             " value(s), but field \"runs\" shows it in " + std::to_string(shown[k].size()));
    for (size_t v = 0; v < shown[k].size(); ++v)
      if (shown[k][v].second != f.values[v])
        refuse(where + ": field \"values\" holds " + std::to_string(f.values[v]) +
               " as value " + std::to_string(v + 1) + ", but run " +
               std::to_string(shown[k][v].first->run) + " showed " +
               std::to_string(shown[k][v].second));
  }
}

}  // namespace

result from_json(const json& j) {
  check_format_and_version(j);
  result r;
  read_head(j, r);
  if (const json* runs = member(j, "runs")) {
    const spot at{"", "runs"};
    for (size_t k = 0; k < list_at(*runs, at).size(); ++k) r.runs.push_back(read_run((*runs)[k], at[k]));
  }
  const json& figures = list_at(required(j, {}, "figures"), {"", "figures"});
  figure_index index;
  for (size_t k = 0; k < figures.size(); ++k) {
    r.figures.push_back(read_figure(figures[k], spot{"", "figures"}[k]));
    const figure_result& f = r.figures.back();
    if (!index.emplace(std::make_pair(f.program, f.key), k).second)
      refuse("figure " + piece(f.program) + "." + piece(f.key) + " appears twice");
  }
  if (member(j, "runs")) check_runs_against_figures(r, index);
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
