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

// The values of a sample as the resampler needs them: sorted, and each value's place in that
// order, so that a resample's median is found by counting how often each place was drawn
// (linear in the values) instead of sorting the resample.
class sample {
 public:
  explicit sample(const std::vector<double>& v) : sorted_(v), place_(v.size()), drawn_(v.size()) {
    std::vector<size_t> order(v.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return v[x] < v[y]; });
    for (size_t k = 0; k < order.size(); ++k) {
      place_[order[k]] = k;
      sorted_[k] = v[order[k]];
    }
  }
  size_t size() const { return place_.size(); }
  void count(size_t index) { ++drawn_[place_[index]]; }
  // The median of the values counted since the last call; the counts start again at 0.
  double median_of_counted() {
    const size_t n = size();
    const size_t lower = (n - 1) / 2, upper = n / 2;  // the middle one or two of n
    double low = 0, high = 0;
    size_t seen = 0;
    for (size_t k = 0; k < n; ++k) {
      const size_t before = seen;
      seen += drawn_[k];
      drawn_[k] = 0;
      if (before <= lower && lower < seen) low = sorted_[k];
      if (before <= upper && upper < seen) high = sorted_[k];
    }
    return lower == upper ? low : (low + high) / 2.0;
  }

 private:
  std::vector<double> sorted_;
  std::vector<size_t> place_;
  std::vector<uint32_t> drawn_;
};

// mt19937_64 is the same sequence on every standard library; the distributions are not, so
// the index is taken from the raw numbers.
class resampler {
 public:
  explicit resampler(uint64_t seed) : rng_(seed) {}
  double median_of_resample(sample& s) {
    for (size_t k = 0; k < s.size(); ++k) s.count(size_t(rng_() % s.size()));
    return s.median_of_counted();
  }

 private:
  std::mt19937_64 rng_;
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

int resamples_for(size_t values) {
  if (values == 0) return resamples;
  return int(std::clamp<long>(resampling_draws / long(values), least_resamples, resamples));
}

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
  sample drawn_from(v);
  std::vector<double> medians(size_t(resamples_for(v.size())));
  for (double& m : medians) m = draw.median_of_resample(drawn_from);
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

namespace {

// The pooled values of A and B with their doubled mid-ranks (whole numbers) and what the test
// needs of their ties.
struct pooled_ranks {
  size_t n = 0, m = 0;
  std::vector<long> rank2;  // in the pooled order
  std::vector<int> side;    // 0: from A, 1: from B
  double tie_term = 0;      // sum of t^3 - t over groups of t tied values
  double mean() const { return double(n) * double(n + m + 1); }  // of A's doubled rank sum
};

pooled_ranks rank_pooled(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  pooled_ranks r;
  r.n = a.size();
  r.m = b.size();
  const size_t total = r.n + r.m;
  std::vector<std::pair<int64_t, int>> pooled;
  for (int64_t x : a) pooled.push_back({x, 0});
  for (int64_t x : b) pooled.push_back({x, 1});
  std::sort(pooled.begin(), pooled.end());
  r.rank2.resize(total);
  for (size_t i = 0; i < total;) {
    size_t j = i;
    while (j < total && pooled[j].first == pooled[i].first) ++j;
    for (size_t k = i; k < j; ++k) r.rank2[k] = long(i + j + 1);  // (i+1 + j) / 2, doubled
    const double t = double(j - i);
    r.tie_term += t * t * t - t;
    i = j;
  }
  for (const auto& p : pooled) r.side.push_back(p.second);
  return r;
}

// Two-sided p-values for A's doubled rank sum lying at each of distances from its mean or
// farther: exact (every split of the pooled values counted) for up to 60 values together,
// else the normal approximation with the tie correction.
std::vector<double> p_at_distances(const pooled_ranks& r, const std::vector<double>& distances) {
  const size_t n = r.n, total = r.n + r.m;
  const double mean = r.mean();
  std::vector<double> out;
  if (total <= 60) {
    // ways[k][s]: splits that put k of the values seen so far in A with doubled rank sum s.
    const long max_sum = long(2 * total * total);
    std::vector<std::vector<double>> ways(n + 1, std::vector<double>(size_t(max_sum + 1), 0));
    ways[0][0] = 1;
    for (size_t i = 0; i < total; ++i)
      for (size_t k = std::min(n, i + 1); k >= 1; --k)
        for (long s = max_sum; s >= r.rank2[i]; --s) ways[k][size_t(s)] += ways[k - 1][size_t(s - r.rank2[i])];
    for (double distance : distances) {
      double all = 0, extreme = 0;
      for (long s = 0; s <= max_sum; ++s) {
        const double w = ways[n][size_t(s)];
        all += w;
        if (std::fabs(double(s) - mean) >= distance - 1e-9) extreme += w;
      }
      out.push_back(std::min(1.0, extreme / all));
    }
    return out;
  }
  const double nm = double(n) * double(r.m);
  const double var = nm / 12.0 * (double(total + 1) - r.tie_term / (double(total) * (double(total) - 1)));
  for (double distance : distances) {
    if (var <= 0) {
      out.push_back(1);
      continue;
    }
    const double z = std::max(0.0, distance / 2 - 0.5) / std::sqrt(var);  // continuity corrected
    out.push_back(std::min(1.0, std::erfc(z / std::sqrt(2.0))));
  }
  return out;
}

double observed_distance(const pooled_ranks& r) {
  long observed = 0;
  for (size_t k = 0; k < r.rank2.size(); ++k)
    if (r.side[k] == 0) observed += r.rank2[k];
  return std::fabs(double(observed) - r.mean());
}

// The farthest A's rank sum can lie from its mean: A holding the n lowest or the n highest.
double farthest_distance(const pooled_ranks& r) {
  long lowest = 0, highest = 0;
  for (size_t k = 0; k < r.n; ++k) {
    lowest += r.rank2[k];
    highest += r.rank2[r.rank2.size() - 1 - k];
  }
  return std::max(std::fabs(double(lowest) - r.mean()), std::fabs(double(highest) - r.mean()));
}

}  // namespace

double mann_whitney_p(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  if (a.empty() || b.empty()) return 1;
  const pooled_ranks r = rank_pooled(a, b);
  return p_at_distances(r, {observed_distance(r)})[0];
}

double smallest_p(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  if (a.empty() || b.empty()) return 1;
  const pooled_ranks r = rank_pooled(a, b);
  return p_at_distances(r, {farthest_distance(r)})[0];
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
                                bool higher_is_better, double noise_threshold, double unit) {
  change_estimate e;
  const std::vector<double> va = as_doubles(a), vb = as_doubles(b);
  const double ma = median_of(va), mb = median_of(vb);
  e.change = change(ma, mb, higher_is_better);
  // The observed p and the smallest any split of these values could give, from one count.
  if (!a.empty() && !b.empty()) {
    const pooled_ranks r = rank_pooled(a, b);
    const std::vector<double> p = p_at_distances(r, {observed_distance(r), farthest_distance(r)});
    e.p = p[0];
    e.least_p = p[1];
  }
  if (std::isnan(e.change)) {
    e.low = e.high = NAN;
  } else {
    resampler draw(resampling_seed);
    sample from_a(va), from_b(vb);
    const int count = std::min(resamples_for(va.size()), resamples_for(vb.size()));
    std::vector<double> drawn;
    drawn.reserve(size_t(count));
    for (int k = 0; k < count; ++k) {
      const double ra = draw.median_of_resample(from_a), rb = draw.median_of_resample(from_b);
      // A resample whose median of A is 0 has no change in per cent; it is left out.
      const double c = change(ra, rb, higher_is_better);
      if (!std::isnan(c)) drawn.push_back(c);
    }
    std::tie(e.low, e.high) = drawn.empty() ? std::pair<double, double>{NAN, NAN}
                                            : percentile_interval(drawn);
  }
  if (std::fabs(mb - ma) <= unit) {
    // The screen shows whole units: a change of one is a run's own wobble at this resolution,
    // however many runs agree on it.
    e.result = verdict::within_noise;
  } else if (e.least_p >= significance) {
    e.result = verdict::too_few_runs;
  } else if (e.p < significance) {
    // With A's median at 0 no change in per cent exists; beyond the screen's unit decides.
    const bool beyond = std::isnan(e.change) || std::fabs(e.change) > noise_threshold;
    const bool b_better = higher_is_better ? mb > ma : mb < ma;
    if (beyond) e.result = b_better ? verdict::better : verdict::worse;
  }
  return e;
}

}  // namespace report
