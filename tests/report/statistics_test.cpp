// The report's rules on tables of values: median, range and spread, when a spread is wide,
// when a difference between two results is more than the runs' spread, and which environment
// makes figures less comparable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_fixture.h"
#include "report.h"

using nlohmann::json;

namespace {

TEST(report_statistics, median_range_spread_and_the_warning_rule) {
  struct row {
    std::vector<int64_t> values;
    double median, min, max, spread;
    bool wide;
  };
  const row rows[] = {
      {{100}, 100, 100, 100, 0.0, false},
      {{102, 100, 101}, 101, 100, 102, 2.0 / 101, false},    // 2 %: within the limit
      {{1000, 1060, 1030}, 1030, 1000, 1060, 60.0 / 1030, true},  // 5.8 %
      {{10, 40, 20, 30}, 25, 10, 40, 30.0 / 25, true},        // even count: middle two
      {{3, 4, 3}, 3, 3, 4, 1.0 / 3, false},  // one unit apart: the screen cannot tell
      {{3, 5, 4}, 4, 3, 5, 0.5, true},
      {{0, 0}, 0, 0, 0, 0.0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.values));
    const report::summary s = report::summarise(r.values);
    EXPECT_DOUBLE_EQ(s.median, r.median);
    EXPECT_DOUBLE_EQ(s.min, r.min);
    EXPECT_DOUBLE_EQ(s.max, r.max);
    EXPECT_NEAR(s.spread, r.spread, 1e-12);
    EXPECT_EQ(s.wide, r.wide);
  }
}

TEST(report_statistics, a_difference_counts_when_the_ranges_lie_apart) {
  struct row {
    std::vector<int64_t> a, b;
    bool beyond;
  };
  const row rows[] = {
      {{100, 101, 102}, {100, 101}, false},  // overlapping
      {{100, 101, 102}, {103, 104}, false},  // one unit apart
      {{100, 101, 102}, {104}, true},
      {{100, 101, 102}, {90, 97}, true},
      {{100, 120}, {110}, false},  // a wide A explains B
      {{5}, {5}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.a) + " vs " + testing::PrintToString(r.b));
    EXPECT_EQ(report::beyond_spread(report::summarise(r.a), report::summarise(r.b)), r.beyond);
    EXPECT_EQ(report::beyond_spread(report::summarise(r.b), report::summarise(r.a)), r.beyond);
  }
}

TEST(report_statistics, comparison_gives_ratio_direction_and_missing_figures) {
  report::result a, b;
  a.figures = {figure("test_1", "ms", false, {1000, 1010}),
               figure("drawing_1_values", "values/s", true, {5000, 5100}),
               figure("drawing_2_values", "values/s", true, {800, 900}),
               figure("test_2", "ms", false, {50})};
  b.figures = {figure("test_1", "ms", false, {1200, 1210}),
               figure("drawing_1_values", "values/s", true, {10000, 10200}),
               figure("drawing_2_values", "values/s", true, {850}),
               figure("test_3", "ms", false, {7})};
  const auto rows = report::compare(a, b);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].key, "test_1");
  EXPECT_DOUBLE_EQ(rows[0].ratio, 1205.0 / 1005.0);
  EXPECT_TRUE(rows[0].significant);
  EXPECT_FALSE(rows[0].better);  // more milliseconds
  EXPECT_DOUBLE_EQ(rows[1].ratio, 2.0);
  EXPECT_TRUE(rows[1].significant);
  EXPECT_TRUE(rows[1].better);  // more values per second
  EXPECT_FALSE(rows[2].significant);
  EXPECT_TRUE(rows[3].in_a);
  EXPECT_FALSE(rows[3].in_b);
  EXPECT_EQ(rows[4].key, "test_3");
  EXPECT_FALSE(rows[4].in_a);
  const std::string text = report::comparison_text(rows, "a.json", "b.json");
  EXPECT_NE(text.find("1.199  * worse"), std::string::npos) << text;
  EXPECT_NE(text.find("2.000  * better"), std::string::npos) << text;
  EXPECT_NE(text.find("only in A"), std::string::npos) << text;
}

TEST(report_statistics, warnings_follow_the_environment) {
  const json quiet = {{"build_type", "Release"},
                      {"sanitizers", false},
                      {"frequency_governor", "performance"},
                      {"load_average_start", {0.1, 0.2, 0.2}},
                      {"load_average_end", {1.0, 0.5, 0.3}},
                      {"virtualisation", {{"vm", "none"}, {"container", "none"}}},
                      {"x_server", {{"kind", "existing display"}, {"virtual", false}}}};
  EXPECT_TRUE(report::environment_warnings(quiet).empty());
  struct row {
    const char* pointer;
    json value;
    const char* says;
  };
  const row rows[] = {
      {"/build_type", "Debug", "Debug"},
      {"/sanitizers", true, "sanitizers"},
      {"/frequency_governor", "powersave", "frequency scaling"},
      {"/load_average_start", {0.6, 0.2, 0.1}, "busy"},
      {"/load_average_end", {1.6, 0.2, 0.1}, "busy"},
      {"/virtualisation/vm", "kvm", "virtual machine"},
      {"/x_server/kind", "private Xvfb", "virtual X server"},
      {"/x_server/virtual", true, "virtual X server"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.pointer);
    json env = quiet;
    env[json::json_pointer(r.pointer)] = r.value;
    const auto w = report::environment_warnings(env);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(r.says), std::string::npos) << w[0];
  }
  // Unknown governor (no cpufreq, as in many virtual machines): nothing to warn about.
  json env = quiet;
  env["frequency_governor"] = nullptr;
  EXPECT_TRUE(report::environment_warnings(env).empty());
}

}  // namespace
