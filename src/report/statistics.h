// Statistics of a figure's runs and the comparison of two results, for small run counts: the
// programs take a minute a run, so five runs is already many. Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// The interval's coverage and the seed of its resampling: fixed, so that a result file gives
// the same interval every time it is read.
constexpr double interval_level = 0.95;
constexpr uint64_t resampling_seed = 0x5eed2026;
constexpr int resamples = 4000;
// Each resample costs a draw per value: beyond 250 values the resamples fall so that one
// interval costs at most a million draws (1000 resamples for 1000 values), which keeps a
// comparison of the largest files the report reads within about a second.
constexpr long resampling_draws = 1000000;
constexpr int least_resamples = 1000;
int resamples_for(size_t values);

// A spread is wide when runs differ by more than 5 % of the median and by more than the one
// unit that the screen's whole numbers can resolve.
constexpr double wide_spread = 0.05;
// The screens show whole numbers: two runs one apart may be the same speed.
constexpr double resolution = 1.0;
// Outliers lie outside Tukey's fences, Q1 - 1.5 IQR and Q3 + 1.5 IQR, widened by the one unit
// the screen resolves; with fewer values than this no value is called one.
constexpr double outlier_fence = 1.5;
constexpr size_t outlier_min_values = 4;

struct summary {
  double median = 0, min = 0, max = 0;
  double spread = 0;  // (max - min) / median; infinity when the median is 0 and max > min
  bool wide = false;  // see is_wide
  // The median's bootstrap interval (interval_level).
  double median_low = 0, median_high = 0;
  std::vector<size_t> outliers;  // indices into the values, in order
};
// values must not be empty.
summary summarise(const std::vector<int64_t>& values);
bool is_wide(double min, double max, double median);
double median_of(std::vector<double> v);

// Two-sided p-value of the Mann-Whitney U test that a and b come from the same distribution:
// exact (every split of the pooled values, ties at their mid-ranks) for up to 60 values
// together, else the normal approximation with the tie correction.
double mann_whitney_p(const std::vector<int64_t>& a, const std::vector<int64_t>& b);
// The smallest p-value any two samples of these sizes can give: when it is not below the
// significance level, no difference can be shown with so few runs.
double smallest_p(size_t n, size_t m);
// The smallest p-value the test can give for these run counts and these values' ties: that of
// the most extreme split of the pooled values. Ties may make it smaller than smallest_p(n, m)
// (one side's extreme split is then the only one so far out) or larger.
double smallest_p(const std::vector<int64_t>& a, const std::vector<int64_t>& b);

constexpr double significance = 0.05;
constexpr double default_noise_threshold = 0.02;
// The least runs of each that can show a difference when no two runs tie: 4 against 4
// (p = 2/70); 3 against 3 can reach no lower than p = 0.1.
constexpr int least_runs = 4;

enum class verdict { better, worse, within_noise, too_few_runs, only_in_a, only_in_b };
const char* verdict_text(verdict v);

// The change from A to B in a figure, as a fraction signed so that + is better (fewer
// milliseconds, more graphs or values per second); NaN when A's median is 0.
double change(double median_a, double median_b, bool higher_is_better);

struct change_estimate {
  double change = 0;            // of the medians; NaN when undefined
  double low = 0, high = 0;     // its bootstrap interval; NaN when undefined
  double p = 1;                 // Mann-Whitney U
  double least_p = 1;           // the smallest p these runs' counts and ties allow
  verdict result = verdict::within_noise;
};
// B against A: better or worse when the test finds the runs differ (p below significance) and
// the medians' change is beyond noise_threshold and beyond unit, the smallest step the screen
// shows; a change of at most one unit is within noise whatever the run counts. too_few_runs
// when no split of these runs could give p below significance.
change_estimate estimate_change(const std::vector<int64_t>& a, const std::vector<int64_t>& b,
                                bool higher_is_better, double noise_threshold,
                                double unit = resolution);

}  // namespace report
