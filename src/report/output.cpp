// The result as JSON, as a table on the terminal, as Markdown and as a chart; a comparison of
// two results.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "report.h"

using nlohmann::json;

namespace report {

namespace {

std::string number(double v) {
  char buf[64];
  if (std::isnan(v)) return "-";
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string percent(double v) {
  if (std::isinf(v)) return "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", v * 100.0);
  return buf;
}

std::string pad(const std::string& s, size_t width, bool right = false) {
  // Labels are ASCII; the German screen texts never reach the table.
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// Flattens the environment into "name: value" lines, nested objects as "outer.inner".
void flatten(const json& j, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it->is_object()) {
      flatten(*it, name, out);
    } else if (it->is_string()) {
      out.emplace_back(name, it->get<std::string>());
    } else if (it->is_null()) {
      out.emplace_back(name, "-");
    } else {
      out.emplace_back(name, it->dump());
    }
  }
}

const json& field(const json& j, const char* name, const std::string& where) {
  if (!j.is_object() || !j.contains(name))
    throw std::runtime_error(where + " has no field \"" + name + "\"");
  return j.at(name);
}

}  // namespace

json to_json(const result& r) {
  json j;
  j["format"] = "performance-test-report";
  j["version"] = result_version;
  j["created"] = r.created;
  j["runs_per_program"] = r.runs_per_program;
  j["environment"] = r.environment;
  j["warnings"] = r.warnings;
  j["runs"] = json::array();
  for (const auto& run : r.runs) {
    json o;
    o["program"] = run.program;
    o["run"] = run.run;
    o["ok"] = run.ok;
    o["figures"] = run.figures;
    if (!run.ok) {
      o["error"] = run.error;
      o["screen"] = run.screen;
    }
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
    o["values"] = f.values;
    o["median"] = f.stats.median;
    o["min"] = f.stats.min;
    o["max"] = f.stats.max;
    o["spread"] = std::isinf(f.stats.spread) ? json(nullptr) : json(f.stats.spread);
    o["wide_spread"] = f.stats.wide;
    j["figures"].push_back(o);
  }
  return j;
}

result from_json(const json& j) {
  if (!j.is_object() || !j.contains("version"))
    throw std::runtime_error("not a result file of this report (no \"version\" field)");
  const json& v = j.at("version");
  if (!v.is_number_integer() || v.get<int>() != result_version)
    throw std::runtime_error("result file version " + v.dump() + "; this report reads version " +
                             std::to_string(result_version));
  result r;
  try {
    r.created = j.value("created", "");
    r.runs_per_program = j.value("runs_per_program", 0);
    if (j.contains("environment")) r.environment = j.at("environment");
    if (j.contains("warnings")) r.warnings = j.at("warnings").get<std::vector<std::string>>();
    for (const json& o : field(j, "figures", "the file")) {
      figure_result f;
      f.program = field(o, "program", "a figure").get<std::string>();
      f.key = field(o, "key", "figure " + f.program).get<std::string>();
      const std::string where = "figure " + f.program + "." + f.key;
      f.label = o.value("label", f.key);
      f.unit = field(o, "unit", where).get<std::string>();
      f.higher_is_better = field(o, "better", where).get<std::string>() == "higher";
      f.values = field(o, "values", where).get<std::vector<int64_t>>();
      if (f.values.empty()) throw std::runtime_error(where + " has no values");
      // The per-run values are the data; the summary is derived from them.
      f.stats = summarise(f.values);
      r.figures.push_back(f);
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("a field has the wrong type: ") + e.what());
  }
  return r;
}

result read_result_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  json j;
  try {
    j = json::parse(in);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(path + ": not JSON (" + e.what() + ")");
  }
  try {
    return from_json(j);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

std::string text_table(const result& r) {
  std::ostringstream out;
  out << pad("program", 18) << "  " << pad("figure", 26) << "  " << pad("unit", 8) << "  "
      << pad("median", 10, true) << "  " << pad("min", 10, true) << "  " << pad("max", 10, true)
      << "  " << pad("spread", 7, true) << "  runs\n";
  bool any_wide = false;
  for (const auto& f : r.figures) {
    any_wide |= f.stats.wide;
    out << pad(f.program, 18) << "  " << pad(f.label, 26) << "  " << pad(f.unit, 8) << "  "
        << pad(number(f.stats.median), 10, true) << "  " << pad(number(f.stats.min), 10, true)
        << "  " << pad(number(f.stats.max), 10, true) << "  "
        << pad(percent(f.stats.spread), 7, true) << "  " << f.values.size()
        << (f.stats.wide ? "  ! wide spread" : "") << "\n";
  }
  if (r.figures.empty()) out << "(no figures: every run failed)\n";
  if (any_wide)
    out << "! runs differ by more than " << int(wide_spread * 100)
        << " % of the median: compare these figures with care\n";
  for (const auto& run : r.runs) {
    if (run.ok) continue;
    out << "\n" << run.program << " run " << run.run << " failed: " << run.error
        << "\nthe screen was:\n";
    for (const auto& line : run.screen) out << "  |" << line << "\n";
  }
  out << "\nenvironment:\n";
  std::vector<std::pair<std::string, std::string>> env;
  flatten(r.environment, "", env);
  for (const auto& [name, value] : env) out << "  " << pad(name + ":", 28) << value << "\n";
  if (!r.warnings.empty()) {
    out << "\nwarnings:\n";
    for (const auto& w : r.warnings) out << "  ! " << w << "\n";
  }
  return out.str();
}

std::string markdown(const result& r) {
  std::ostringstream out;
  out << "# Performance figures\n\n";
  out << r.created << ", " << r.runs_per_program << " run(s) per program.\n\n";
  out << "| Program | Figure | Unit | Median | Min | Max | Spread | Values |\n"
      << "|---|---|---|---:|---:|---:|---:|---|\n";
  for (const auto& f : r.figures) {
    std::string values;
    for (size_t k = 0; k < f.values.size(); ++k)
      values += (k ? ", " : "") + std::to_string(f.values[k]);
    out << "| " << f.program << " | " << f.label << " | " << f.unit << " | "
        << number(f.stats.median) << " | " << number(f.stats.min) << " | "
        << number(f.stats.max) << " | " << percent(f.stats.spread) << (f.stats.wide ? " ⚠" : "")
        << " | " << values << " |\n";
  }
  if (!r.warnings.empty()) {
    out << "\n## Warnings\n\n";
    for (const auto& w : r.warnings) out << "- " << w << "\n";
  }
  bool failed = false;
  for (const auto& run : r.runs) {
    if (run.ok) continue;
    if (!failed) out << "\n## Failed runs\n";
    failed = true;
    out << "\n" << run.program << " run " << run.run << ": " << run.error << "\n\n```\n";
    for (const auto& line : run.screen) out << line << "\n";
    out << "```\n";
  }
  out << "\n## Environment\n\n| | |\n|---|---|\n";
  std::vector<std::pair<std::string, std::string>> env;
  flatten(r.environment, "", env);
  for (const auto& [name, value] : env) out << "| " << name << " | " << value << " |\n";
  return out.str();
}

std::string comparison_text(const std::vector<comparison_row>& rows, const std::string& a_name,
                            const std::string& b_name) {
  std::ostringstream out;
  out << "B = " << b_name << "\nA = " << a_name << "\n\n"
      << pad("program", 18) << "  " << pad("figure", 26) << "  " << pad("unit", 8) << "  "
      << pad("B / A", 8, true) << "\n";
  bool any = false;
  for (const auto& row : rows) {
    out << pad(row.program, 18) << "  " << pad(row.label, 26) << "  " << pad(row.unit, 8) << "  ";
    if (!row.in_a || !row.in_b) {
      out << pad(row.in_a ? "only in A" : "only in B", 8, true) << "\n";
      continue;
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", row.ratio);
    out << pad(ratio, 8, true);
    if (row.significant) {
      any = true;
      out << "  * " << (row.better ? "better" : "worse");
    }
    out << "\n";
  }
  out << (any ? "\n* the runs' ranges do not overlap: their spread cannot explain the difference\n"
              : "\nno difference beyond the runs' spread\n");
  return out.str();
}

std::string write_plot(const result& r, const std::string& svg_path) {
  // Looked up first, so that a missing gnuplot gets a message of its own rather than the
  // shell's.
  std::string gnuplot;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/gnuplot";
      if (access(candidate.c_str(), X_OK) == 0) {
        gnuplot = candidate;
        break;
      }
    }
  }
  if (gnuplot.empty())
    return "gnuplot is not installed (Debian: apt-get install gnuplot-nox); no chart written";

  // One panel per unit, each figure as its median with a bar from min to max.
  const char* const units[] = {"ms", "graphs/s", "values/s"};
  std::vector<std::string> panels;
  std::ostringstream data;
  for (const char* unit : units) {
    std::ostringstream block;
    int n = 0;
    for (const auto& f : r.figures) {
      if (f.unit != unit) continue;
      // Both programs have the three console tests; the drawing tests say whose they are.
      std::string label = f.key.compare(0, 5, "test_") == 0
                              ? (f.program == "console_benchmark" ? "console: " : "drawing: ") +
                                    f.label
                              : f.label;
      for (char& c : label)
        if (c == '"') c = '\'';
      block << n++ << " \"" << label << "\" " << f.stats.median << " " << f.stats.min << " "
            << f.stats.max << "\n";
    }
    if (n == 0) continue;
    data << "$" << "d" << panels.size() << " << EOD\n" << block.str() << "EOD\n";
    panels.push_back(unit);
  }
  if (panels.empty()) return "no figures to chart";

  std::string quoted;  // gnuplot doubles a quote inside single quotes
  for (char c : svg_path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  std::ostringstream script;
  script << data.str();
  script << "set terminal svg size 900," << 320 * panels.size()
         << " dynamic enhanced font 'sans,10' background rgb 'white'\n"
         << "set output '" << quoted << "'\n"
         << "set multiplot layout " << panels.size() << ",1\n"
         << "set style fill solid 0.4\nset boxwidth 0.6\nset grid ytics\nset yrange [0:*]\n"
         << "set errorbars large\n"
         << "set xtics rotate by -20 noenhanced\nunset key\n";
  for (size_t k = 0; k < panels.size(); ++k) {
    script << "set title 'median and min-max range of the runs (" << panels[k] << ")'\n"
           << "set ylabel '" << panels[k] << "'\n"
           << "plot $d" << k << " using 1:3:xticlabels(2) with boxes lc rgb '#4a7ebb', "
           << "$d" << k << " using 1:3:4:5 with yerrorbars lc rgb 'black' lw 1.5 pt 7 ps 0.5\n";
  }
  script << "unset multiplot\n";

  // An old chart must not pass for a new one.
  unlink(svg_path.c_str());
  FILE* pipe = popen(("'" + gnuplot + "' >/dev/null").c_str(), "w");
  if (!pipe) return "gnuplot could not be started";
  const std::string s = script.str();
  std::fwrite(s.data(), 1, s.size(), pipe);
  const int status = pclose(pipe);
  if (status != 0 || access(svg_path.c_str(), R_OK) != 0)
    return "gnuplot failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
           "); no chart written to " + svg_path;
  return "";
}

}  // namespace report
