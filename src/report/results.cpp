// The figures of a report gathered from its runs, and two results set against each other.
#include <algorithm>
#include <cmath>

#include "number_text.h"
#include "results.h"

namespace report {

// Output is ordered by program, then by the program's figure places. Each figure gathers one value
// from every run of that program that has its key, in run order. A figure place with a negative
// row reads the run's usage instead of its screen figures. Figures that no run has are dropped.
std::vector<figure_result> collect_figures(const std::vector<const program_screen*>& programs,
                                           const std::vector<run_record>& runs) {
  std::vector<figure_result> out;
  for (const program_screen* p : programs) {
    for (const figure_place& f : p->figures) {
      figure_result r;
      r.program = p->name;
      r.key = f.key;
      r.label = f.label;
      r.unit = f.unit;
      r.higher_is_better = f.higher_is_better;
      r.scale = f.scale;
      // A failed run still showed the figures it has: they were measured like any other.
      for (const run_record& run : runs) {
        if (run.program != p->name) continue;
        const auto& source = f.row < 0 ? run.usage : run.figures;
        auto it = source.find(f.key);
        if (it != source.end()) r.values.push_back(it->second);
      }
      if (r.values.empty()) continue;
      r.stats = summarise(r.values);
      out.push_back(r);
    }
  }
  return out;
}

// On a duplicate program and key, emplace keeps the first figure. The pointers point into
// r.figures, so r must outlive the map.
std::map<figure_key, const figure_result*> figures_by_key(const result& r) {
  std::map<figure_key, const figure_result*> out;
  for (const figure_result& f : r.figures) out.emplace(figure_key{f.program, f.key}, &f);
  return out;
}

// Takes the first program that has a commit, and returns an empty string if none has one.
std::string result_commit(const result& r) {
  for (const program_file& p : r.env.programs)
    if (p.git_commit) return *p.git_commit;
  return "";
}

// A label wins outright. Otherwise, for example, runs in C and Rust on host "box" with commit
// "abcdef123456" give "C + Rust, box abcdef12".
std::string result_name(const result& r) {
  if (!r.label.empty()) return r.label;
  // The languages the programs' headings name, each once: a port says what it is.
  std::vector<std::string> languages;
  for (const run_record& run : r.runs)
    if (!run.language.empty() &&
        std::find(languages.begin(), languages.end(), run.language) == languages.end())
      languages.push_back(run.language);
  std::string name;
  for (const std::string& l : languages) name += (name.empty() ? "" : " + ") + l;
  if (!name.empty()) name += ", ";
  name += r.env.host.empty() ? "unknown host" : r.env.host;
  const std::string commit = result_commit(r);
  if (!commit.empty()) name += " " + commit.substr(0, 8);
  return name;
}

// Rows list A's figures in A's order, then the figures only B has, in B's order. c keeps pointers
// to a and b, so both must outlive it. The coarser resolution of the two is passed on to
// estimate_change.
comparison compare(const result& a, const result& b, const std::string& a_name,
                   const std::string& b_name, double noise_threshold) {
  comparison c;
  c.a = &a;
  c.b = &b;
  c.a_name = a_name;
  c.b_name = b_name;
  c.noise_threshold = noise_threshold;
  const auto in_a = figures_by_key(a), in_b = figures_by_key(b);
  auto find = [](const std::map<figure_key, const figure_result*>& in, const figure_result& f) {
    const auto it = in.find({f.program, f.key});
    return it == in.end() ? nullptr : it->second;
  };
  auto add = [&](const figure_result& f, const figure_result* fa, const figure_result* fb) {
    comparison_row row;
    row.program = f.program;
    row.key = f.key;
    row.label = f.label;
    row.unit = f.unit;
    row.higher_is_better = f.higher_is_better;
    row.a = fa;
    row.b = fb;
    if (fa && fb) {
      row.estimate = estimate_change(fa->values, fb->values, f.higher_is_better, noise_threshold,
                                     std::max(fa->resolution, fb->resolution));
    } else {
      // With one side missing there is no change to estimate, so the numbers are NaN and the
      // verdict names the side that has the figure.
      row.estimate.change = row.estimate.low = row.estimate.high = NAN;
      row.estimate.result = fa ? verdict::only_in_a : verdict::only_in_b;
    }
    c.rows.push_back(row);
  };
  for (const auto& f : a.figures) add(f, &f, find(in_b, f));
  for (const auto& f : b.figures)
    if (!find(in_a, f)) add(f, nullptr, &f);
  c.environment_differences = environment_differences(a.env, b.env);
  return c;
}

// Lists worse verdicts whose drop exceeds pct. For example, a change of -0.08 with pct 5 gives 8,
// which is above 5, so it is listed. Row.a and row.b are both set here, because a one-sided row
// gets an only_in verdict and never worse.
std::vector<std::string> worse_than(const comparison& c, double pct) {
  std::vector<std::string> out;
  for (const comparison_row& row : c.rows) {
    if (row.estimate.result != verdict::worse) continue;
    // Without a change in per cent (A's median 0) a worse verdict is beyond any threshold.
    if (!std::isnan(row.estimate.change) && -row.estimate.change * 100 <= pct) continue;
    // The medians as every table shows them: a figure kept in thousandths shows its unit, and
    // digits are grouped.
    const auto shown = [&](const figure_result* f) {
      return grouped(value_text(f->stats.median, f->scale)) + " " + row.unit;
    };
    out.push_back(row.program + " " + row.label + " " +
                  (std::isnan(row.estimate.change) ? std::string("(from 0)")
                                                   : percent_text(row.estimate.change)) +
                  " (" + shown(row.a) + " against " + shown(row.b) + ")");
  }
  return out;
}

// Reports rows with no verdict: figures only one side has, and rows with too few runs.
// Too-few-runs verdicts come from estimate_change, so both sides exist when it is reported.
std::vector<std::string> unjudged(const comparison& c) {
  std::vector<std::string> out;
  for (const comparison_row& row : c.rows) {
    std::string why;
    if (row.estimate.result == verdict::only_in_a)
      why = "only in A: " + c.b_name + " has no value of it";
    else if (row.estimate.result == verdict::only_in_b)
      why = "only in B: " + c.a_name + " has no value of it";
    else if (row.estimate.result == verdict::too_few_runs)
      why = "too few runs for any verdict: " + std::to_string(row.a->values.size()) + " against " +
            std::to_string(row.b->values.size()) + " can reach no p below " +
            p_text(row.estimate.least_p) + " (at least " + std::to_string(least_runs) +
            " runs of each, more when runs tie)";
    // Rows with any other verdict leave why empty and are left out.
    if (!why.empty()) out.push_back(row.program + " " + row.label + " (" + row.unit + "): " + why);
  }
  return out;
}

}  // namespace report
