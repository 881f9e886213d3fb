// The report's tables: what a result, a comparison or several results put in rows.
#include "result_tables.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "number_text.h"

namespace report {

namespace {

// An infinite spread is written "inf" rather than a percentage. Otherwise the fraction is shown in
// per cent with one decimal, so 0.034 becomes "3.4 %".
std::string spread_text(const summary& s) {
  if (std::isinf(s.spread)) return "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", s.spread * 100.0);
  return buf;
}

// differing: the runs of f's program whose screens differ from the layout.
std::string notes(const figure_result& f, const std::vector<const run_record*>& differing) {
  std::string n;
  // The separator "; " goes only between notes, so the first note has no leading separator and a
  // figure with nothing to note gets an empty string.
  auto add = [&](const std::string& s) { n += (n.empty() ? "" : "; ") + s; };
  // Each differing run adds only its first screen difference. Index 0 exists because figures_table
  // passes only runs whose screen_differences is non-empty.
  for (const run_record* run : differing)
    add("run " + std::to_string(run->run) + "'s screen differs (" + run->screen_differences[0] +
        ")");
  if (f.stats.wide) add("wide spread");
  // Outliers are indices into f.values, so each one is written as its own value, at the figure's
  // scale.
  for (size_t k : f.stats.outliers) add("outlier " + value_text(double(f.values[k]), f.scale));
  return n;
}

// Every figure of any result, in the order they first appear.
std::vector<const figure_result*> figures_in_order(const std::vector<result>& results) {
  // A figure is known by its program and key. insert(...).second is true only the first time a
  // pair is seen, so a figure present in several results is listed once, at the place of its first
  // appearance. The pointers point into the results' figure vectors and stay valid only while
  // those vectors are unchanged.
  std::vector<const figure_result*> order;
  std::set<figure_key> seen;
  for (const result& r : results)
    for (const figure_result& f : r.figures)
      if (seen.insert({f.program, f.key}).second) order.push_back(&f);
  return order;
}

// Returns nullptr when this result has no figure with f's program and key; side-by-side cells show
// that as "-".
const figure_result* find(const std::map<figure_key, const figure_result*>& in,
                          const figure_result& f) {
  const auto it = in.find({f.program, f.key});
  return it == in.end() ? nullptr : it->second;
}

// One index per result, built in the same order, so indexes[k] always belongs to results[k].
std::vector<std::map<figure_key, const figure_result*>> indexes_of(
    const std::vector<result>& results) {
  std::vector<std::map<figure_key, const figure_result*>> out;
  for (const result& r : results) out.push_back(figures_by_key(r));
  return out;
}

}  // namespace

// Builds one row per figure of r, in r's order. Medians, interval bounds, min and max are shown at
// the figure's scale, and the runs column counts the values gathered.
table figures_table(const result& r) {
  table t;
  t.columns = {{"program"},
               {"figure"},
               {"unit"},
               {"better"},
               {"runs", align::right},
               {"median", align::right},
               {"95 % low", align::right},
               {"95 % high", align::right},
               {"min", align::right},
               {"max", align::right},
               {"spread", align::right},
               {"notes", align::left, true}};
  // Differing runs are grouped by program, so every figure of a program carries the notes of all
  // that program's differing runs. operator[] below gives an empty list to programs with none.
  std::map<std::string, std::vector<const run_record*>> differing;
  for (const run_record& run : r.runs)
    if (!run.screen_differences.empty()) differing[run.program].push_back(&run);
  for (const figure_result& f : r.figures)
    t.rows.push_back({f.program, f.label, f.unit, f.higher_is_better ? "higher" : "lower",
                      std::to_string(f.values.size()), value_text(f.stats.median, f.scale),
                      value_text(f.stats.median_low, f.scale),
                      value_text(f.stats.median_high, f.scale), value_text(f.stats.min, f.scale),
                      value_text(f.stats.max, f.scale), spread_text(f.stats),
                      notes(f, differing[f.program])});
  return t;
}

// Builds one row per comparison row. A side without the figure shows "-" for its median and "0"
// runs. Change, interval and p need both sides, so they show "-" unless both are present.
table comparison_table(const comparison& c) {
  table t;
  t.columns = {{"program"},
               {"figure"},
               {"unit"},
               {"median A", align::right},
               {"runs A", align::right},
               {"median B", align::right},
               {"runs B", align::right},
               {"change", align::right},
               {"95 % low", align::right},
               {"95 % high", align::right},
               {"p", align::right},
               {"verdict", align::left, false, true}};
  for (const comparison_row& row : c.rows) {
    const bool both = row.a && row.b;
    const std::string p = both ? p_text(row.estimate.p) : "-";
    t.rows.push_back({row.program, row.label, row.unit,
                      row.a ? value_text(row.a->stats.median, row.a->scale) : "-",
                      row.a ? std::to_string(row.a->values.size()) : "0",
                      row.b ? value_text(row.b->stats.median, row.b->scale) : "-",
                      row.b ? std::to_string(row.b->values.size()) : "0",
                      both ? percent_text(row.estimate.change) : "-",
                      both ? percent_text(row.estimate.low) : "-",
                      both ? percent_text(row.estimate.high) : "-", p,
                      verdict_text(row.estimate.result)});
  }
  return t;
}

table environment_differences_table(const comparison& c) {
  table t;
  t.columns = {{"fact"}, {"A"}, {"B"}};
  // Each difference is a triple: the fact's name, A's value and B's value.
  for (const auto& d : c.environment_differences) t.rows.push_back({d[0], d[1], d[2]});
  return t;
}

// The header gets one column per name, while each row gets one cell per result. So names must
// match results in count and order, or the rows and the header differ in width. A filled cell
// reads "median [low, high] n=runs".
table side_by_side_table(const std::vector<result>& results,
                         const std::vector<std::string>& names) {
  table t;
  t.columns = {{"program"}, {"figure"}, {"unit"}, {"better"}};
  for (const std::string& n : names) t.columns.push_back({n, align::right});
  const auto indexes = indexes_of(results);
  for (const figure_result* f : figures_in_order(results)) {
    std::vector<std::string> row = {f->program, f->label, f->unit,
                                    f->higher_is_better ? "higher" : "lower"};
    for (const auto& index : indexes) {
      std::string cell = "-";
      if (const figure_result* g = find(index, *f))
        cell = value_text(g->stats.median, g->scale) + " [" +
               value_text(g->stats.median_low, g->scale) + ", " +
               value_text(g->stats.median_high, g->scale) + "] n=" + std::to_string(g->values.size());
      row.push_back(cell);
    }
    t.rows.push_back(row);
  }
  return t;
}

std::string ratio_text(double value, double baseline, const std::string& unit,
                       bool higher_is_better) {
  if (std::isnan(value) || std::isnan(baseline) || baseline <= 0 || value <= 0) return "";
  const double r = value / baseline;
  // Times and rates read as speed; memory and processor time as amounts.
  const bool amount = unit == "MB" || unit == "s";
  const bool more = r >= 1;
  const double factor = more ? r : 1 / r;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f\u00d7", factor);
  // The ratio is compared after rounding, so anything that prints as 1.00 (such as 1.004) gets no
  // word.
  if (std::string(buf) == "1.00\u00d7") return buf;
  // Amount units take "more" or "less" whatever direction is better. Other units take "faster"
  // when the ratio's direction agrees with the better direction.
  const char* word = amount ? (more ? "more" : "less")
                            : (more == higher_is_better ? "faster" : "slower");
  return std::string(buf) + " " + word;
}

// If baseline is not a valid index, base stays null and no cell gets a ratio. Every column still
// shows its median with the interval and run count beneath.
table side_by_side_display_table(const std::vector<result>& results,
                                 const std::vector<std::string>& names, size_t baseline) {
  table t;
  t.columns = {{"figure"}};
  for (size_t k = 0; k < names.size(); ++k)
    t.columns.push_back({names[k] + (k == baseline ? " (baseline)" : ""), align::right});
  const auto indexes = indexes_of(results);
  for (const figure_result* f : figures_in_order(results)) {
    // row holds the label line and sub holds the line printed beneath it. Under the label goes the
    // program, unit and better direction; under each value goes its interval and run count.
    std::vector<std::string> row = {f->label}, sub = {f->program + ", " + f->unit + ", " +
                                                      (f->higher_is_better ? "higher" : "lower") +
                                                      " is better"};
    const figure_result* base = baseline < results.size() ? find(indexes[baseline], *f) : nullptr;
    for (size_t k = 0; k < results.size(); ++k) {
      const figure_result* g = find(indexes[k], *f);
      // An empty subline keeps sub the same length as row, so later cells stay under their
      // columns.
      if (!g) {
        row.push_back("-");
        sub.push_back("");
        continue;
      }
      std::string cell = value_text(g->stats.median, g->scale);
      // The baseline's own column carries no ratio. An empty ratio, from a NaN or non-positive
      // median, leaves the bare median.
      if (base && k != baseline) {
        const std::string ratio =
            ratio_text(g->stats.median, base->stats.median, g->unit, g->higher_is_better);
        if (!ratio.empty()) cell += " (" + ratio + ")";
      }
      row.push_back(cell);
      sub.push_back("[" + value_text(g->stats.median_low, g->scale) + " \u2013 " +
                    value_text(g->stats.median_high, g->scale) +
                    "] n=" + std::to_string(g->values.size()));
    }
    t.rows.push_back(row);
    t.sublines.push_back(sub);
  }
  // What each column ran on: a column from a virtual machine or another build says so.
  std::vector<std::string> env_row = {"environment"}, env_sub = {"host; processor; system; build"};
  for (const result& r : results) {
    env_row.push_back(r.env.host.empty() ? "unknown host" : r.env.host);
    std::string facts = r.env.cpu_model.value_or("unknown processor");
    // A Windows version is preferred over a kernel; at most one of them is shown.
    if (r.env.windows) facts += "; " + *r.env.windows;
    else if (r.env.kernel) facts += "; " + *r.env.kernel;
    if (r.env.vm != "none") facts += "; virtual machine " + r.env.vm;
    const std::string commit = result_commit(r);
    // Commits and program hashes are cut to their first 8 characters to keep the line short.
    if (!commit.empty()) facts += "; commit " + commit.substr(0, 8);
    for (const program_file& p : r.env.programs)
      if (p.sha256) facts += "; " + p.program + " " + p.sha256->substr(0, 8);
    if (!r.warnings.empty())
      facts += "; " + std::to_string(r.warnings.size()) + " warning" +
               (r.warnings.size() == 1 ? "" : "s");
    env_sub.push_back(facts);
  }
  // Records the index the environment row will have, taken before it is pushed, so that row can be
  // told apart from the figure rows.
  t.rows_of_names.push_back(t.rows.size());
  t.rows.push_back(env_row);
  t.sublines.push_back(env_sub);
  return t;
}

// One row per name and value pair that environment_facts yields, in its order.
table environment_table(const environment& env) {
  table t;
  t.columns = {{"fact"}, {"value"}};
  for (const auto& [name, value] : environment_facts(env)) t.rows.push_back({name, value});
  return t;
}

}  // namespace report
