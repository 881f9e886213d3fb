// The report's tables: what a result, a comparison or several results put in rows.
#include <cmath>
#include <cstdio>

#include "table.h"

namespace report {

std::string number_text(double v) {
  if (std::isnan(v)) return "-";
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string percent_text(double fraction) {
  if (std::isnan(fraction)) return "-";
  if (std::isinf(fraction)) return fraction > 0 ? "inf" : "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f %%", fraction * 100.0);
  return buf;
}

namespace {

std::string spread_text(const summary& s) {
  if (std::isinf(s.spread)) return "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", s.spread * 100.0);
  return buf;
}

std::string notes(const figure_result& f, const std::vector<run_record>& runs = {}) {
  std::string n;
  auto add = [&](const std::string& s) { n += (n.empty() ? "" : "; ") + s; };
  for (const run_record& run : runs)
    if (run.program == f.program && !run.screen_differences.empty())
      add("run " + std::to_string(run.run) + "'s screen differs (" + run.screen_differences[0] +
          ")");
  if (f.stats.wide) add("wide spread");
  for (size_t k : f.stats.outliers) add("outlier " + std::to_string(f.values[k]));
  return n;
}

}  // namespace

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
               {"notes"}};
  for (const figure_result& f : r.figures)
    t.rows.push_back({f.program, f.label, f.unit, f.higher_is_better ? "higher" : "lower",
                      std::to_string(f.values.size()), number_text(f.stats.median),
                      number_text(f.stats.median_low), number_text(f.stats.median_high),
                      number_text(f.stats.min), number_text(f.stats.max), spread_text(f.stats),
                      notes(f, r.runs)});
  return t;
}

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
               {"verdict"}};
  for (const comparison_row& row : c.rows) {
    const bool both = row.a && row.b;
    char p[32] = "-";
    if (both) std::snprintf(p, sizeof p, "%.3f", row.estimate.p);
    t.rows.push_back({row.program, row.label, row.unit,
                      row.a ? number_text(row.a->stats.median) : "-",
                      row.a ? std::to_string(row.a->values.size()) : "0",
                      row.b ? number_text(row.b->stats.median) : "-",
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
  for (const auto& d : c.environment_differences) t.rows.push_back({d[0], d[1], d[2]});
  return t;
}

table side_by_side_table(const std::vector<result>& results,
                         const std::vector<std::string>& names) {
  table t;
  t.columns = {{"program"}, {"figure"}, {"unit"}, {"better"}};
  for (const std::string& n : names) t.columns.push_back({n, align::right});
  // Every figure of any file, in the order they first appear.
  std::vector<const figure_result*> order;
  for (const result& r : results)
    for (const figure_result& f : r.figures) {
      bool seen = false;
      for (const figure_result* o : order) seen |= o->program == f.program && o->key == f.key;
      if (!seen) order.push_back(&f);
    }
  for (const figure_result* f : order) {
    std::vector<std::string> row = {f->program, f->label, f->unit,
                                    f->higher_is_better ? "higher" : "lower"};
    for (const result& r : results) {
      std::string cell = "-";
      for (const figure_result& g : r.figures)
        if (g.program == f->program && g.key == f->key)
          cell = number_text(g.stats.median) + " [" + number_text(g.stats.median_low) + ", " +
                 number_text(g.stats.median_high) + "] n=" + std::to_string(g.values.size());
      row.push_back(cell);
    }
    t.rows.push_back(row);
  }
  return t;
}

table environment_table(const environment& env) {
  table t;
  t.columns = {{"fact"}, {"value"}};
  for (const auto& [name, value] : environment_facts(env)) t.rows.push_back({name, value});
  return t;
}

}  // namespace report
