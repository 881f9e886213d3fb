// The report's shared fixture: a figure of drawing_benchmark with its per-run values, and a
// small result holding two figures, a failed run and its environment, as the exporters get it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "results.h"

inline report::figure_result figure(const std::string& key, const std::string& unit,
                                    bool higher, std::vector<int64_t> values) {
  report::figure_result f;
  f.program = "drawing_benchmark";
  f.key = key;
  f.label = key;
  f.unit = unit;
  f.higher_is_better = higher;
  f.values = values;
  f.stats = report::summarise(values);
  return f;
}

inline report::result fixture_result() {
  report::result r;
  r.created = "2026-12-13T03:15:29Z";
  r.runs_per_program = 4;
  r.env.host = "bench-host";
  r.env.cpu_model = "Test CPU @ 3.00GHz";
  r.env.cores = 4;
  r.env.frequency_governor = "performance";
  r.env.load_start = report::load_average{0.1, 0.2, 0.3};
  r.env.load_end = report::load_average{1.0, 0.5, 0.3};
  report::program_file p;
  p.program = "drawing_benchmark";
  p.path = "/opt/bench/drawing_benchmark";
  p.size = 123456;
  p.sha256 = std::string(64, 'a');
  p.build_type = "Release";
  p.git_commit = "0123456789abcdef0123456789abcdef01234567";
  p.git_tree_clean = true;
  r.env.programs = {p};
  r.warnings = {"a <virtual> X server & more"};
  r.figures = {figure("test_1", "ms", false, {2211, 2250, 2230}),
               figure("drawing_2_values", "values/s", true, {2145735, 2101002, 2150010, 900000})};
  // The runs the values came from: three good ones, and a fourth that failed after showing
  // one figure.
  for (int k = 0; k < 3; ++k) {
    report::run_record good;
    good.program = "drawing_benchmark";
    good.run = k + 1;
    good.ok = true;
    good.figures = {{"test_1", r.figures[0].values[size_t(k)]},
                    {"drawing_2_values", r.figures[1].values[size_t(k)]}};
    r.runs.push_back(good);
  }
  report::run_record failed;
  failed.program = "drawing_benchmark";
  failed.run = 4;
  failed.error = "ended with status 1 before its closing line";
  failed.screen = {"Performance-Test: Programmiersprache Vantor", "", "<kein Fenster> & Ende"};
  failed.figures = {{"drawing_2_values", 900000}};
  r.runs.push_back(failed);
  return r;
}

// Runs that agree with r's figures, as a result file holds them: run k showed value k of
// each figure of its program.
inline void runs_from_figures(report::result& r) {
  r.runs.clear();
  size_t most = 0;
  for (const report::figure_result& f : r.figures) most = std::max(most, f.values.size());
  for (size_t k = 0; k < most; ++k) {
    report::run_record run;
    run.program = "drawing_benchmark";
    run.run = int(k + 1);
    run.ok = true;
    for (const report::figure_result& f : r.figures)
      if (k < f.values.size()) run.figures[f.key] = f.values[k];
    r.runs.push_back(run);
  }
}

// A result whose page is a few megabytes: each of its 1000 runs failed and shows its screen.
inline report::result large_result(const std::string& label) {
  report::result r = fixture_result();
  r.label = label;
  std::vector<int64_t> values;
  for (int k = 0; k < 1000; ++k) values.push_back(1000 + k % 17);
  r.figures = {figure("test_1", "ms", false, values)};
  r.runs_per_program = int(values.size());
  runs_from_figures(r);
  for (report::run_record& run : r.runs) {
    run.ok = false;
    run.error = "ended with status 1 before its closing line";
    run.screen.assign(24, "Performance-Test: Programmiersprache Korell " + std::string(36, '=') +
                              " " + label);
  }
  return r;
}
