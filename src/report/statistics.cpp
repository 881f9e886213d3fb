// Medians with bootstrap intervals, outliers, and the Mann-Whitney U test for comparisons.
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace report {

namespace {

double quantile(const std::vector<double>& sorted, double q) {
  const double pos = q * double(sorted.size() - 1);
  const size_t lo = size_t(std::floor(pos));
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (pos - double(lo)) * (sorted[hi] - sorted[lo]);
}

// mt19937_64 is the same sequence on every standard library; the distributions are not, so
// the index is taken from the raw numbers.
class resampler {
 public:
  explicit resampler(uint64_t seed) : rng_(seed) {}
  double median_of_resample(const std::vector<double>& v) {
    scratch_.resize(v.size());
    for (double& x : scratch_) x = v[size_t(rng_() % v.size())];
    return median_of(scratch_);
  }

 private:
  std::mt19937_64 rng_;
  std::vector<double> scratch_;
};

std::vector<double> as_doubles(const std::vector<int64_t>& values) {
  return std::vector<double>(values.begin(), values.end());
}

// Percentile interval of the statistics drawn.
std::pair<double, double> percentile_interval(std::vector<double> drawn) {
  std::sort(drawn.begin(), drawn.end());
  const double tail = (1 - interval_level) / 2;
  return {quantile(drawn, tail), quantile(drawn, 1 - tail)};
}

}  // namespace

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

bool is_wide(double min, double max, double median) {
  const double range = max - min;
  if (range <= resolution) return false;
  if (median <= 0) return true;
  return range / median > wide_spread;
}

summary summarise(const std::vector<int64_t>& values) {
  const std::vector<double> v = as_doubles(values);
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  summary s;
  s.median = median_of(v);
  s.min = sorted.front();
  s.max = sorted.back();
  s.spread = s.median > 0 ? (s.max - s.min) / s.median : (s.max > s.min ? INFINITY : 0.0);
  s.wide = is_wide(s.min, s.max, s.median);

  resampler draw(resampling_seed);
  std::vector<double> medians(resamples);
  for (double& m : medians) m = draw.median_of_resample(v);
  std::tie(s.median_low, s.median_high) = percentile_interval(medians);

  if (v.size() >= outlier_min_values) {
    const double q1 = quantile(sorted, 0.25), q3 = quantile(sorted, 0.75);
    const double reach = outlier_fence * (q3 - q1) + resolution;
    for (size_t k = 0; k < v.size(); ++k)
      if (v[k] < q1 - reach || v[k] > q3 + reach) s.outliers.push_back(k);
  }
  return s;
}

double smallest_p(size_t n, size_t m) {
  if (n == 0 || m == 0) return 1;
  // 2 / C(n + m, n): the two most extreme of all equally likely splits.
  double splits = 1;
  for (size_t k = 1; k <= std::min(n, m); ++k) {
    splits = splits * double(n + m - std::min(n, m) + k) / double(k);
    if (splits > 1e12) return 0;
  }
  return std::min(1.0, 2 / splits);
}

double mann_whitney_p(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  const size_t n = a.size(), m = b.size(), total = n + m;
  if (n == 0 || m == 0) return 1;
  // Doubled mid-ranks stay whole numbers.
  std::vector<std::pair<int64_t, int>> pooled;
  for (int64_t x : a) pooled.push_back({x, 0});
  for (int64_t x : b) pooled.push_back({x, 1});
  std::sort(pooled.begin(), pooled.end());
  std::vector<long> rank2(total);
  double tie_term = 0;
  for (size_t i = 0; i < total;) {
    size_t j = i;
    while (j < total && pooled[j].first == pooled[i].first) ++j;
    for (size_t k = i; k < j; ++k) rank2[k] = long(i + j + 1);  // (i+1 + j) / 2, doubled
    const double t = double(j - i);
    tie_term += t * t * t - t;
    i = j;
  }
  long observed = 0;
  for (size_t k = 0; k < total; ++k)
    if (pooled[k].second == 0) observed += rank2[k];
  const double mean = double(n) * double(total + 1);  // doubled
  const double distance = std::fabs(double(observed) - mean);

  if (total <= 60) {
    // ways[k][s]: splits that put k of the values seen so far in A with doubled rank sum s.
    const long max_sum = long(2 * total * total);
    std::vector<std::vector<double>> ways(n + 1, std::vector<double>(size_t(max_sum + 1), 0));
    ways[0][0] = 1;
    for (size_t i = 0; i < total; ++i)
      for (size_t k = std::min(n, i + 1); k >= 1; --k)
        for (long s = max_sum; s >= rank2[i]; --s) ways[k][size_t(s)] += ways[k - 1][size_t(s - rank2[i])];
    double all = 0, extreme = 0;
    for (long s = 0; s <= max_sum; ++s) {
      const double w = ways[n][size_t(s)];
      all += w;
      if (std::fabs(double(s) - mean) >= distance - 1e-9) extreme += w;
    }
    return std::min(1.0, extreme / all);
  }
  const double nm = double(n) * double(m);
  const double var = nm / 12.0 * (double(total + 1) - tie_term / (double(total) * (double(total) - 1)));
  if (var <= 0) return 1;
  const double z = std::max(0.0, distance / 2 - 0.5) / std::sqrt(var);  // continuity corrected
  return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

const char* verdict_text(verdict v) {
  switch (v) {
    case verdict::better: return "better";
    case verdict::worse: return "worse";
    case verdict::within_noise: return "within noise";
    case verdict::too_few_runs: return "too few runs";
    case verdict::only_in_a: return "only in A";
    case verdict::only_in_b: return "only in B";
  }
  return "";
}

double change(double median_a, double median_b, bool higher_is_better) {
  if (median_a == 0) return NAN;
  return (higher_is_better ? median_b - median_a : median_a - median_b) / median_a;
}

change_estimate estimate_change(const std::vector<int64_t>& a, const std::vector<int64_t>& b,
                                bool higher_is_better, double noise_threshold) {
  change_estimate e;
  const std::vector<double> va = as_doubles(a), vb = as_doubles(b);
  const double ma = median_of(va), mb = median_of(vb);
  e.change = change(ma, mb, higher_is_better);
  e.p = mann_whitney_p(a, b);
  if (std::isnan(e.change)) {
    e.low = e.high = NAN;
  } else {
    resampler draw(resampling_seed);
    std::vector<double> drawn;
    drawn.reserve(resamples);
    for (int k = 0; k < resamples; ++k) {
      const double ra = draw.median_of_resample(va), rb = draw.median_of_resample(vb);
      // A resample whose median of A is 0 has no change in per cent; it is left out.
      const double c = change(ra, rb, higher_is_better);
      if (!std::isnan(c)) drawn.push_back(c);
    }
    std::tie(e.low, e.high) = drawn.empty() ? std::pair<double, double>{NAN, NAN}
                                            : percentile_interval(drawn);
  }
  if (smallest_p(a.size(), b.size()) >= significance) {
    e.result = verdict::too_few_runs;
  } else if (e.p < significance) {
    // With A's median at 0 no change in per cent exists; more than the screen's one unit
    // decides instead.
    const bool beyond = std::isnan(e.change) ? std::fabs(mb - ma) > resolution
                                             : std::fabs(e.change) > noise_threshold;
    const bool b_better = higher_is_better ? mb > ma : mb < ma;
    if (beyond) e.result = b_better ? verdict::better : verdict::worse;
  }
  return e;
}

}  // namespace report
