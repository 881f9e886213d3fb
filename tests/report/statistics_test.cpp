// The report's statistics: medians with their intervals, outliers, the Mann-Whitney U test,
// the verdicts of a comparison at small run counts, and which environment makes figures less
// comparable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "environment_warnings.h"
#include "figure_fixture.h"
#include "result_json.h"
#include "results.h"

namespace {

TEST(report_statistics, median_range_spread_interval_and_outliers) {
  struct row {
    std::vector<int64_t> values;
    double median, min, max, spread;
    bool wide;
    std::vector<size_t> outliers;
  };
  const row rows[] = {
      {{100}, 100, 100, 100, 0.0, false, {}},
      {{102, 100, 101}, 101, 100, 102, 2.0 / 101, false, {}},        // 2 %: within the limit
      {{1000, 1060, 1030}, 1030, 1000, 1060, 60.0 / 1030, true, {}},  // 5.8 %
      {{10, 40, 20, 30}, 25, 10, 40, 30.0 / 25, true, {}},            // even count: middle two
      {{3, 4, 3}, 3, 3, 4, 1.0 / 3, false, {}},  // one unit apart: the screen cannot tell
      {{3, 5, 4}, 4, 3, 5, 0.5, true, {}},
      {{0, 0}, 0, 0, 0, 0.0, false, {}},
      {{100, 101, 99, 100, 160}, 100, 99, 160, 0.61, true, {4}},  // one run far off
      {{4, 4, 5, 4}, 4, 4, 5, 0.25, false, {}},  // one unit off is the screen, not an outlier
      {{4, 4, 7, 4}, 4, 4, 7, 0.75, true, {2}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.values));
    const report::summary s = report::summarise(r.values);
    EXPECT_DOUBLE_EQ(s.median, r.median);
    EXPECT_DOUBLE_EQ(s.min, r.min);
    EXPECT_DOUBLE_EQ(s.max, r.max);
    EXPECT_NEAR(s.spread, r.spread, 1e-12);
    EXPECT_EQ(s.wide, r.wide);
    EXPECT_EQ(s.outliers, r.outliers);
    // The interval holds the median and lies within the values.
    EXPECT_LE(s.median_low, s.median);
    EXPECT_GE(s.median_high, s.median);
    EXPECT_GE(s.median_low, s.min);
    EXPECT_LE(s.median_high, s.max);
  }
}

TEST(report_statistics, the_interval_is_the_same_every_time_and_narrows_with_more_runs) {
  const std::vector<int64_t> few = {990, 1000, 1010, 1005, 995};
  const report::summary a = report::summarise(few), b = report::summarise(few);
  EXPECT_EQ(a.median_low, b.median_low);
  EXPECT_EQ(a.median_high, b.median_high);
  EXPECT_LT(a.median_low, a.median_high);
  std::vector<int64_t> many;
  for (int k = 0; k < 8; ++k) many.insert(many.end(), few.begin(), few.end());
  const report::summary m = report::summarise(many);
  EXPECT_LT(m.median_high - m.median_low, a.median_high - a.median_low);
}

TEST(report_statistics, mann_whitney_p_values) {
  // Exact two-sided values as statistics packages give them (R: wilcox.test(a, b, exact=TRUE)).
  struct row {
    std::vector<int64_t> a, b;
    double p;
  };
  const row rows[] = {
      {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 2.0 / 252},  // apart: the smallest p of 5 and 5
      {{1, 2, 3}, {4, 5, 6}, 0.1},
      {{1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}, 0.690476},
      {{5, 5, 5}, {5, 5, 5}, 1.0},  // all tied
      {{1, 2, 3, 4}, {3, 4, 5, 6}, 1.0 / 7},  // ties at mid-ranks, every split counted
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.a) + " vs " + testing::PrintToString(r.b));
    EXPECT_NEAR(report::mann_whitney_p(r.a, r.b), r.p, 1e-5);
    EXPECT_NEAR(report::mann_whitney_p(r.b, r.a), r.p, 1e-5);
  }
  // Beyond 60 values the normal approximation: far apart is tiny, interleaved is large.
  std::vector<int64_t> low, high, odd, even;
  for (int k = 0; k < 40; ++k) {
    low.push_back(k);
    high.push_back(100 + k);
    odd.push_back(2 * k + 1);
    even.push_back(2 * k);
  }
  EXPECT_LT(report::mann_whitney_p(low, high), 1e-10);
  EXPECT_GT(report::mann_whitney_p(odd, even), 0.8);
}

TEST(report_statistics, smallest_p_says_when_runs_are_too_few) {
  struct row {
    size_t n, m;
    bool enough;
  };
  const row rows[] = {{1, 1, false}, {1, 30, false}, {2, 2, false}, {3, 3, false},
                      {3, 4, false}, {3, 5, true},   {4, 4, true},  {5, 5, true},
                      {2, 8, true},  {100, 100, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.n) + " and " + std::to_string(r.m));
    EXPECT_EQ(report::smallest_p(r.n, r.m) < report::significance, r.enough);
  }
}

TEST(report_statistics, ties_decide_the_smallest_p_these_runs_can_reach) {
  struct row {
    std::vector<int64_t> a, b;
    double p;
  };
  const row rows[] = {
      {{1, 2, 3}, {4, 5, 6, 7}, 2.0 / 35},  // no ties: as for the counts alone
      // A's three tie at the lowest rank: that split alone lies so far out, p = 1/35.
      {{100, 100, 100}, {120, 120, 120, 130}, 1.0 / 35},
      {{5, 5, 5}, {5, 5, 5}, 1.0},  // every split the same
      {{1, 2, 3, 4}, {5, 6, 7, 8}, 2.0 / 70},
      {{1, 1, 2, 2}, {1, 1, 2, 2}, 2.0 / 70},  // ranks 2.5 and 6.5 only: both sides reach 2/70
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.a) + " vs " + testing::PrintToString(r.b));
    EXPECT_NEAR(report::smallest_p(r.a, r.b), r.p, 1e-9);
    // No split can give less, and the most extreme one gives exactly this.
    std::vector<int64_t> low = r.a, high = r.b, pooled = r.a;
    pooled.insert(pooled.end(), r.b.begin(), r.b.end());
    std::sort(pooled.begin(), pooled.end());
    low.assign(pooled.begin(), pooled.begin() + long(r.a.size()));
    high.assign(pooled.begin() + long(r.a.size()), pooled.end());
    EXPECT_NEAR(report::mann_whitney_p(low, high), r.p, 1e-9);
    EXPECT_GE(report::mann_whitney_p(r.a, r.b), r.p - 1e-12);
  }
  // The least run counts the note gives: enough when nothing ties, and one fewer is not.
  EXPECT_LT(report::smallest_p(report::least_runs, report::least_runs), report::significance);
  EXPECT_GE(report::smallest_p(report::least_runs - 1, report::least_runs - 1), report::significance);
}

// The 2.5 % and 97.5 % points of values, each between the two sorted values nearest to it.
std::pair<double, double> percentile_interval(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    const double pos = q * double(values.size() - 1);
    const size_t lo = size_t(pos), hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (pos - double(lo)) * (values[hi] - values[lo]);
  };
  return {at(0.025), at(0.975)};
}

// The bootstrap as written down: draw n indices, sort the values drawn, take the middle; the
// percentile interval of the medians.
std::pair<double, double> plain_bootstrap(const std::vector<int64_t>& values, int resamples) {
  std::mt19937_64 rng(report::resampling_seed);
  std::vector<double> medians;
  for (int k = 0; k < resamples; ++k) {
    std::vector<double> drawn;
    for (size_t i = 0; i < values.size(); ++i) drawn.push_back(double(values[rng() % values.size()]));
    medians.push_back(report::median_of(drawn));
  }
  return percentile_interval(medians);
}

// The same for a comparison: each resample draws A's values, then B's; the percentile interval
// of the changes, leaving out those from a median of A of 0.
std::pair<double, double> plain_paired_bootstrap(const std::vector<int64_t>& a,
                                                 const std::vector<int64_t>& b, bool higher,
                                                 int resamples) {
  std::mt19937_64 rng(report::resampling_seed);
  std::vector<double> changes;
  for (int k = 0; k < resamples; ++k) {
    std::vector<double> drawn_a, drawn_b;
    for (size_t i = 0; i < a.size(); ++i) drawn_a.push_back(double(a[rng() % a.size()]));
    for (size_t i = 0; i < b.size(); ++i) drawn_b.push_back(double(b[rng() % b.size()]));
    const double c = report::change(report::median_of(drawn_a), report::median_of(drawn_b), higher);
    if (!std::isnan(c)) changes.push_back(c);
  }
  if (changes.empty()) return {NAN, NAN};
  return percentile_interval(changes);
}

// Samples of few values in one order share their resamples: each of several samples in the
// same order (and in others) still gets the plain bootstrap's interval, alone and compared.
TEST(report_statistics, the_interval_is_the_plain_bootstrap_with_fewer_resamples_for_many_runs) {
  std::mt19937_64 rng(7);
  for (size_t n : {1u, 2u, 5u, 6u, 8u, 9u, 31u, 250u, 400u, 1000u}) {
    std::vector<int64_t> values;
    for (size_t k = 0; k < n; ++k) values.push_back(int64_t(1000 + rng() % 40));  // many ties
    // The same order with other values, and a zero where the change has no per cent.
    std::vector<int64_t> stretched, with_zero = values;
    for (int64_t v : values) stretched.push_back(3 * v - 2000);
    with_zero[0] = 0;
    const int resamples = report::resamples_for(n);
    EXPECT_EQ(resamples, n <= 250 ? 4000 : std::max(1000, int(1000000 / n)));
    for (const auto& sample : {values, stretched, with_zero, values}) {
      SCOPED_TRACE(testing::PrintToString(sample));
      const report::summary s = report::summarise(sample);
      const auto [low, high] = plain_bootstrap(sample, resamples);
      EXPECT_EQ(s.median_low, low);
      EXPECT_EQ(s.median_high, high);
    }
    for (const auto& [a, b] : {std::make_pair(values, stretched), std::make_pair(with_zero, values),
                               std::make_pair(values, stretched)}) {
      SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
      const report::change_estimate e = report::estimate_change(a, b, true, 0.02);
      const auto [low, high] = plain_paired_bootstrap(a, b, true, resamples);
      if (std::isnan(e.change)) continue;  // no interval is made (A's median is 0)
      EXPECT_EQ(e.low, low);
      EXPECT_EQ(e.high, high);
    }
  }
}

TEST(report_statistics, verdicts_and_signed_changes) {
  using report::verdict;
  struct row {
    std::vector<int64_t> a, b;
    bool higher;
    double change;
    verdict expected;
  };
  const row rows[] = {
      // Fewer milliseconds is better, more values per second is better: + always better.
      {{100, 101, 102, 100, 101}, {80, 81, 80, 82, 81}, false, 0.198, verdict::better},
      {{100, 101, 102, 100, 101}, {120, 121, 122, 120, 121}, false, -0.198, verdict::worse},
      {{1000, 1010, 990, 1005, 995}, {1200, 1210, 1190, 1205, 1195}, true, 0.2, verdict::better},
      // Apart, but by less than the noise threshold of 2 %.
      {{1000, 1001, 1002, 1001, 1000}, {1010, 1011, 1012, 1011, 1010}, false, -0.00999,
       verdict::within_noise},
      // 10 % apart in the medians, but the runs overlap: the test finds no difference.
      {{100, 130, 90, 110, 95}, {110, 90, 140, 100, 120}, false, -0.1, verdict::within_noise},
      // One or two runs each can show nothing, however far apart.
      {{100}, {200}, false, -1.0, verdict::too_few_runs},
      {{100, 101}, {200, 201}, false, -0.995, verdict::too_few_runs},
      {{100, 101, 102}, {200, 201, 202}, false, -0.990, verdict::too_few_runs},
      // From 0 there is no per cent; more than one unit and a clear test decide.
      {{0, 0, 0, 0, 0}, {5, 6, 5, 6, 5}, true, NAN, verdict::better},
      // The screen's one unit is no change, however many runs agree; two units are.
      {{31, 31, 31, 31, 31}, {32, 32, 31, 32, 32}, false, -0.032, verdict::within_noise},
      {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, true, NAN, verdict::within_noise},
      {{31, 31, 31, 31, 31}, {33, 33, 33, 33, 33}, false, -0.065, verdict::worse},
      // Ties can make 3 runs against 4 enough.
      {{100, 100, 100}, {120, 120, 120, 130}, false, -0.2, verdict::worse},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.a) + " vs " + testing::PrintToString(r.b));
    const report::change_estimate e =
        report::estimate_change(r.a, r.b, r.higher, report::default_noise_threshold);
    if (std::isnan(r.change)) {
      EXPECT_TRUE(std::isnan(e.change));
    } else {
      EXPECT_NEAR(e.change, r.change, 1e-3);
      EXPECT_LE(e.low, e.change);
      EXPECT_GE(e.high, e.change);
    }
    EXPECT_EQ(e.result, r.expected) << report::verdict_text(e.result) << ", p " << e.p;
  }
}

// Runs of one build as a noisy machine gives them: each figure's true value with a
// normally distributed error of 1 %, shown as whole numbers.
class fake_machine {
 public:
  explicit fake_machine(uint32_t seed) : rng_(seed) {}
  std::vector<int64_t> runs(double value, int n) {
    std::vector<int64_t> out;
    for (int k = 0; k < n; ++k) out.push_back(int64_t(std::llround(value * (1 + 0.01 * normal()))));
    return out;
  }

 private:
  double normal() {  // Box-Muller, so the sequence is the same with every standard library
    const double u = (double(rng_() >> 11) + 0.5) / 9007199254740992.0;
    const double v = (double(rng_() >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }
  std::mt19937_64 rng_;
};

struct true_figure {
  const char* key;
  const char* unit;
  bool higher;
  double value;
};
// The 14 figures of a default report, at values the programs show.
const true_figure every_figure[] = {
    {"test_1", "ms", false, 2211},     {"test_2", "ms", false, 2584},
    {"test_3", "ms", false, 101},      {"dtest_1", "ms", false, 3051},
    {"dtest_2", "ms", false, 4023},    {"dtest_3", "ms", false, 512},
    {"drawing_1_graphs", "graphs/s", true, 4},   {"drawing_1_values", "values/s", true, 3410},
    {"drawing_2_graphs", "graphs/s", true, 34},  {"drawing_2_values", "values/s", true, 2145735},
    {"drawing_3_graphs", "graphs/s", true, 41},  {"drawing_3_values", "values/s", true, 123456789},
    {"drawing_4_graphs", "graphs/s", true, 17},  {"drawing_4_values", "values/s", true, 14000},
};

report::result fake_result(fake_machine& machine, const std::string& faster_key) {
  report::result r;
  for (const true_figure& f : every_figure) {
    // 20 % better: fewer milliseconds or more per second.
    const double value = f.key == faster_key ? (f.higher ? f.value * 1.2 : f.value / 1.2) : f.value;
    r.figures.push_back(figure(f.key, f.unit, f.higher, machine.runs(value, 5)));
  }
  return r;
}

TEST(report_statistics, same_build_is_within_noise_and_a_faster_figure_stands_out) {
  fake_machine machine(20261213);
  const int tries = 100;
  int all_within = 0, faster_found = 0, faster_alone = 0;
  for (int t = 0; t < tries; ++t) {
    const report::result a = fake_result(machine, "");
    const report::result b = fake_result(machine, "");
    const report::comparison same = report::compare(a, b, "a", "b", report::default_noise_threshold);
    bool within = true;
    for (const auto& row : same.rows) within &= row.estimate.result == report::verdict::within_noise;
    all_within += within;

    const report::result c = fake_result(machine, "drawing_2_values");
    const report::comparison faster = report::compare(a, c, "a", "c", report::default_noise_threshold);
    bool others_within = true;
    for (const auto& row : faster.rows) {
      if (row.key == "drawing_2_values")
        faster_found += row.estimate.result == report::verdict::better;
      else
        others_within &= row.estimate.result == report::verdict::within_noise;
    }
    faster_alone += others_within;
  }
  // Identical builds: every one of the 14 figures within noise in most tries.
  EXPECT_GE(all_within, tries * 9 / 10) << all_within << " of " << tries;
  // 20 % better is found every time; the other figures stay within noise in most tries.
  EXPECT_EQ(faster_found, tries);
  EXPECT_GE(faster_alone, tries * 9 / 10) << faster_alone << " of " << tries;
}

TEST(report_statistics, comparison_rows_carry_medians_counts_and_missing_figures) {
  report::result a, b;
  a.figures = {figure("test_1", "ms", false, {1000, 1010, 1005, 1002, 1008}),
               figure("test_2", "ms", false, {50})};
  b.figures = {figure("test_1", "ms", false, {1200, 1210, 1205, 1202, 1208, 1201}),
               figure("test_3", "ms", false, {7})};
  const report::comparison c = report::compare(a, b, "a.json", "b.json", 0.02);
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0].a->values.size(), 5u);
  EXPECT_EQ(c.rows[0].b->values.size(), 6u);
  EXPECT_NEAR(c.rows[0].estimate.change, (1005.0 - 1203.5) / 1005.0, 1e-9);
  EXPECT_EQ(c.rows[0].estimate.result, report::verdict::worse);
  EXPECT_EQ(c.rows[1].estimate.result, report::verdict::only_in_a);
  EXPECT_EQ(c.rows[2].estimate.result, report::verdict::only_in_b);
  // --fail-if-worse: 19.8 % worse fails a limit of 10 %, not one of 25 %.
  EXPECT_EQ(report::worse_than(c, 10).size(), 1u);
  EXPECT_TRUE(report::worse_than(c, 25).empty());
}

TEST(report_statistics, warnings_follow_the_environment) {
  report::environment quiet;
  quiet.frequency_governor = "performance";
  quiet.load_start = report::load_average{0.1, 0.2, 0.2};
  quiet.load_end = report::load_average{1.0, 0.5, 0.3};
  report::program_file own;
  own.program = "console_benchmark";
  own.path = "/b/console_benchmark";
  own.build_type = "Release";
  own.sanitizers = false;
  quiet.programs = {own};
  report::x_server_facts x;
  x.kind = "existing display";
  x.is_virtual = false;
  quiet.x_server = x;
  EXPECT_TRUE(report::environment_warnings(quiet).empty());
  struct row {
    const char* says;
    std::function<void(report::environment&)> change;
  };
  const row rows[] = {
      {"Debug", [](auto& e) { e.programs[0].build_type = "Debug"; }},
      {"sanitizers", [](auto& e) { e.programs[0].sanitizers = true; }},
      {"how it was built is unknown", [](auto& e) { e.programs[0].build_type.reset(); }},
      {"frequency scaling", [](auto& e) { e.frequency_governor = "powersave"; }},
      {"busy", [](auto& e) { e.load_start = report::load_average{0.6, 0.2, 0.1}; }},
      {"busy", [](auto& e) { e.load_end = report::load_average{1.6, 0.2, 0.1}; }},
      {"virtual machine", [](auto& e) { e.vm = "kvm"; }},
      {"virtual X server", [](auto& e) { e.x_server->kind = "private Xvfb"; }},
      {"virtual X server", [](auto& e) { e.x_server->is_virtual = true; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.says);
    report::environment env = quiet;
    r.change(env);
    const auto w = report::environment_warnings(env);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(r.says), std::string::npos) << w[0];
    // What a file holds gives the same warnings.
    EXPECT_EQ(report::environment_warnings(report::environment_from_json(report::to_json(env))), w);
  }
  // Unknown governor (no cpufreq, as in many virtual machines): nothing to warn about.
  report::environment env = quiet;
  env.frequency_governor.reset();
  EXPECT_TRUE(report::environment_warnings(env).empty());
}

TEST(report_statistics, environment_differences_name_the_facts_that_differ) {
  const report::result a = fixture_result();
  report::result b = a;
  b.env.host = "other-host";
  b.env.programs[0].git_commit = "fedcba";
  b.env.report_processor_seconds = 9;  // always differs: not listed
  const auto d = report::environment_differences(a.env, b.env);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::array<std::string, 3>{"host", "bench-host", "other-host"}));
  EXPECT_EQ(d[1][0], "drawing_benchmark.git_commit");
  EXPECT_EQ(d[1][2], "fedcba");
}

}  // namespace
