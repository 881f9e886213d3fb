// Medians with bootstrap intervals, outliers, and the Mann-Whitney U test for comparisons.
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

namespace report {

namespace {

double quantile(const std::vector<double>& sorted, double q) {
  const double pos = q * double(sorted.size() - 1);
  const size_t lo = size_t(std::floor(pos));
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (pos - double(lo)) * (sorted[hi] - sorted[lo]);
}

using median_places = std::pair<uint32_t, uint32_t>;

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
  const std::vector<size_t>& places() const { return place_; }
  void count(size_t index) { ++drawn_[place_[index]]; }
  // The median of the values counted since the last call, as the places in the sorted values
  // of its middle one or two; the counts start again at 0.
  median_places median_of_counted() {
    const size_t n = size();
    const size_t lower = (n - 1) / 2, upper = n / 2;  // the middle one or two of n
    median_places m{0, 0};
    size_t seen = 0;
    for (size_t k = 0; k < n; ++k) {
      const size_t before = seen;
      seen += drawn_[k];
      drawn_[k] = 0;
      if (before <= lower && lower < seen) m.first = uint32_t(k);
      if (before <= upper && upper < seen) m.second = uint32_t(k);
    }
    return m;
  }
  double value(median_places m) const {
    return m.first == m.second ? sorted_[m.first] : (sorted_[m.first] + sorted_[m.second]) / 2.0;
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
  void skip(size_t numbers) { rng_.discard(numbers); }
  median_places median_of_resample(sample& s) {
    for (size_t k = 0; k < s.size(); ++k) s.count(size_t(rng_() % s.size()));
    return s.median_of_counted();
  }

 private:
  std::mt19937_64 rng_;
};

std::vector<double> as_doubles(const std::vector<int64_t>& values) {
  return std::vector<double>(values.begin(), values.end());
}

// Percentile interval of the statistics drawn, each given with how many times it was drawn:
// the interval of the list holding each value that many times, sorted.
std::pair<double, double> percentile_interval(std::vector<std::pair<double, uint32_t>> drawn) {
  std::sort(drawn.begin(), drawn.end());
  size_t total = 0;
  for (const auto& d : drawn) total += d.second;
  // The value at a rank of the sorted list.
  const auto at = [&](size_t rank) {
    size_t seen = 0;
    for (const auto& [value, times] : drawn)
      if ((seen += times) > rank) return value;
    return drawn.back().first;
  };
  const auto quantile_of = [&](double q) {
    const double pos = q * double(total - 1);
    const size_t lo = size_t(std::floor(pos));
    const size_t hi = std::min(lo + 1, total - 1);
    return at(lo) + (pos - double(lo)) * (at(hi) - at(lo));
  };
  const double tail = (1 - interval_level) / 2;
  return {quantile_of(tail), quantile_of(1 - tail)};
}

// The middle places of each resample of a sample, in the order drawn. Each resample draws
// `before` numbers (for another sample) ahead of this sample's and `after` numbers behind them.
using middles = std::vector<median_places>;

void draw_middles(sample& s, int count, size_t before, size_t after, middles& out) {
  resampler draw(resampling_seed);
  out.resize(size_t(count));
  for (median_places& m : out) {
    draw.skip(before);
    m = draw.median_of_resample(s);
    draw.skip(after);
  }
}

// Every resample is drawn from one seed, so the resamples of n values are the same for every
// figure: which places of the sorted values are a resample's middle depends only on the order
// of the values. Samples of a few values have few orders (5 values: 120), so the middles drawn
// for an order are kept and used again: a file of 100,000 figures of 5 runs costs a resampling
// per order, not per figure, with the same intervals. At most this many orders are kept, each
// 4000 middles of 8 bytes (16 MB at most; 5 values need 360: alone, as A and as B); beyond
// them a sample is resampled on its own, as any sample of more values is.
constexpr size_t shared_orders_up_to = 8;
constexpr size_t most_shared_orders = 512;

// The middles of s's resamples: kept ones where s's order was seen before, else drawn into own.
const middles& middles_of(sample& s, int count, size_t before, size_t after, middles& own) {
  using key = std::tuple<int, size_t, size_t, std::vector<size_t>>;
  thread_local std::map<key, middles> known;
  if (s.size() > shared_orders_up_to) {
    draw_middles(s, count, before, after, own);
    return own;
  }
  key k{count, before, after, s.places()};
  if (const auto it = known.find(k); it != known.end()) return it->second;
  if (known.size() >= most_shared_orders) {
    draw_middles(s, count, before, after, own);
    return own;
  }
  middles& drawn = known[std::move(k)];
  draw_middles(s, count, before, after, drawn);
  return drawn;
}

// Each median the resamples of s gave, with how many gave it; counted in a table of the n * n
// places of a sample of few values, in a map otherwise.
std::vector<std::pair<double, uint32_t>> medians_drawn(sample& s, int count) {
  middles own;
  const middles& drawn = middles_of(s, count, 0, 0, own);
  const size_t n = s.size();
  std::vector<std::pair<double, uint32_t>> out;
  if (n <= shared_orders_up_to) {
    std::vector<uint32_t> times(n * n, 0);
    for (const median_places& m : drawn) ++times[m.first * n + m.second];
    for (size_t k = 0; k < times.size(); ++k)
      if (times[k]) out.push_back({s.value({uint32_t(k / n), uint32_t(k % n)}), times[k]});
  } else {
    std::map<median_places, uint32_t> times;
    for (const median_places& m : drawn) ++times[m];
    for (const auto& [m, t] : times) out.push_back({s.value(m), t});
  }
  return out;
}

// Each change of B's median against A's the resamples gave (A's drawn first in each), with how
// many gave it. A resample whose median of A is 0 has no change in per cent; it is left out.
std::vector<std::pair<double, uint32_t>> changes_drawn(sample& a, sample& b, int count,
                                                       bool higher_is_better) {
  middles own_a, own_b;
  const middles& from_a = middles_of(a, count, 0, b.size(), own_a);
  const middles& from_b = middles_of(b, count, a.size(), 0, own_b);
  std::vector<std::pair<double, uint32_t>> out;
  const auto add = [&](median_places ma, median_places mb, uint32_t times) {
    const double c = change(a.value(ma), b.value(mb), higher_is_better);
    if (!std::isnan(c)) out.push_back({c, times});
  };
  const size_t na = a.size(), nb = b.size();
  if (na <= shared_orders_up_to && nb <= shared_orders_up_to) {
    std::vector<uint32_t> times(na * na * nb * nb, 0);
    for (size_t k = 0; k < from_a.size(); ++k)
      ++times[(from_a[k].first * na + from_a[k].second) * nb * nb + from_b[k].first * nb +
              from_b[k].second];
    for (size_t k = 0; k < times.size(); ++k) {
      if (!times[k]) continue;
      const size_t ka = k / (nb * nb), kb = k % (nb * nb);
      add({uint32_t(ka / na), uint32_t(ka % na)}, {uint32_t(kb / nb), uint32_t(kb % nb)},
          times[k]);
    }
  } else {
    std::map<std::pair<median_places, median_places>, uint32_t> times;
    for (size_t k = 0; k < from_a.size(); ++k) ++times[{from_a[k], from_b[k]}];
    for (const auto& [m, t] : times) add(m.first, m.second, t);
  }
  return out;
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

  sample drawn_from(v);
  std::tie(s.median_low, s.median_high) =
      percentile_interval(medians_drawn(drawn_from, resamples_for(v.size())));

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
    sample from_a(va), from_b(vb);
    const int count = std::min(resamples_for(va.size()), resamples_for(vb.size()));
    const auto drawn = changes_drawn(from_a, from_b, count, higher_is_better);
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
