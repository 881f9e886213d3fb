// A report's result: every run's values with their statistics and the machine they came
// from, what a result is called, and two results compared figure by figure.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "environment.h"
#include "run.h"
#include "screens.h"
#include "statistics.h"

namespace report {

// The most runs of a program a report makes (--runs) and a result file may hold, and so the
// most values of a figure: a thousand runs of a minute-long program is most of a day.
constexpr int max_runs = 1000;
// The most runs before the counted ones (--warmup) a report makes and a result file may say.
constexpr int max_warmup_runs = 100;

struct figure_result {
  std::string program, key, label, unit;
  bool higher_is_better = false;
  std::vector<int64_t> values;  // one per run that showed it, in run order
  double resolution = report::resolution;  // the smallest step the screen shows, in unit
  summary stats;
  int64_t scale = 1;  // values are in 1/scale unit
};

struct result {
  std::string created;  // UTC, ISO 8601
  std::string label;    // --label: what the result is called in tables
  int runs_per_program = 0;
  int warmup_runs = 0;
  bool complete = true;    // false while runs are still to come, or when stopped
  std::string stopped;     // why an incomplete result ended early ("" if it did not)
  environment env;
  std::vector<std::string> warnings;
  std::vector<run_record> runs;
  std::vector<figure_result> figures;
};

// A result's figures by program and key: every command looks figures up here, so that none
// searches the list once per figure.
using figure_key = std::pair<std::string, std::string>;
std::map<figure_key, const figure_result*> figures_by_key(const result& r);

// Gathers the figures of the runs of each program, in the programs' figure order.
std::vector<figure_result> collect_figures(const std::vector<const program_screen*>& programs,
                                           const std::vector<run_record>& runs);

// One line per run whose screen differs from the layout: which run and its first differences.
std::vector<std::string> screen_warnings(const result& r);

// What a result is called in a table: its label, else the languages its programs name, host
// and short commit.
std::string result_name(const result& r);
// The commit the figures' programs were built from, where known ("" otherwise).
std::string result_commit(const result& r);

// B against A, figure by figure.
struct comparison_row {
  std::string program, key, label, unit;
  bool higher_is_better = false;
  const figure_result* a = nullptr;  // into the compared results; null when not in that one
  const figure_result* b = nullptr;
  change_estimate estimate;
};
struct comparison {
  const result* a = nullptr;
  const result* b = nullptr;
  std::string a_name, b_name;
  double noise_threshold = default_noise_threshold;
  std::vector<comparison_row> rows;
  std::vector<std::array<std::string, 3>> environment_differences;
  // A and B are one file: every figure is set against itself, so nothing can differ.
  bool one_file = false;
};
// a and b must outlive the comparison.
comparison compare(const result& a, const result& b, const std::string& a_name,
                   const std::string& b_name, double noise_threshold);
// The figures worse beyond noise by more than pct per cent
// ("program figure -x.x % (1000 ms against 1200 ms)").
std::vector<std::string> worse_than(const comparison& c, double pct);
// The figures the comparison could not judge, each with why ("program figure (unit): too few
// runs ..."): too few runs for any verdict, or values in one file only.
std::vector<std::string> unjudged(const comparison& c);

}  // namespace report
