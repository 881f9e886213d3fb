// Median, range and spread of each figure, and which differences between two results the runs'
// own spread cannot explain.
#include <algorithm>
#include <cmath>

#include "report.h"

namespace report {

namespace {
// The programs show whole numbers: two runs one apart may be the same speed.
constexpr double resolution = 1.0;
}  // namespace

bool is_wide(double min, double max, double median) {
  const double range = max - min;
  if (range <= resolution) return false;
  if (median <= 0) return true;
  return range / median > wide_spread;
}

summary summarise(const std::vector<int64_t>& values) {
  std::vector<int64_t> v = values;
  std::sort(v.begin(), v.end());
  summary s;
  const size_t n = v.size();
  s.median = n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0;
  s.min = double(v.front());
  s.max = double(v.back());
  s.spread = s.median > 0 ? (s.max - s.min) / s.median : (s.max > s.min ? INFINITY : 0.0);
  s.wide = is_wide(s.min, s.max, s.median);
  return s;
}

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
      for (const run_record& run : runs) {
        if (run.program != p->name || !run.ok) continue;
        auto it = run.figures.find(f.key);
        if (it != run.figures.end()) r.values.push_back(it->second);
      }
      if (r.values.empty()) continue;
      r.stats = summarise(r.values);
      out.push_back(r);
    }
  }
  return out;
}

bool beyond_spread(const summary& a, const summary& b) {
  return b.min - a.max > resolution || a.min - b.max > resolution;
}

std::vector<comparison_row> compare(const result& a, const result& b) {
  std::vector<comparison_row> rows;
  auto find = [](const result& r, const std::string& program, const std::string& key) {
    for (const auto& f : r.figures)
      if (f.program == program && f.key == key) return &f;
    return static_cast<const figure_result*>(nullptr);
  };
  auto add = [&](const figure_result& f, const figure_result* fa, const figure_result* fb) {
    comparison_row row;
    row.program = f.program;
    row.key = f.key;
    row.label = f.label;
    row.unit = f.unit;
    row.in_a = fa != nullptr;
    row.in_b = fb != nullptr;
    if (fa && fb) {
      row.ratio = fa->stats.median != 0 ? fb->stats.median / fa->stats.median : NAN;
      row.significant = beyond_spread(fa->stats, fb->stats);
      row.better = f.higher_is_better ? fb->stats.median > fa->stats.median
                                      : fb->stats.median < fa->stats.median;
    }
    rows.push_back(row);
  };
  for (const auto& f : a.figures) add(f, &f, find(b, f.program, f.key));
  for (const auto& f : b.figures)
    if (!find(a, f.program, f.key)) add(f, nullptr, &f);
  return rows;
}

}  // namespace report
