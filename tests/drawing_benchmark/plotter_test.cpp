// The sine graph plotter against the recording fake: coordinates, rounding, graph lengths,
// the action at the right edge, the random draws and the state carried between tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "fake_platform.h"
#include "platform/window.h"

namespace {

using fake::op;

constexpr uint32_t blue = 0xFF0000;
constexpr uint32_t white = 0xFFFFFF;
constexpr int64_t backbuffer_id = 1;

class plotter : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    graph_x = graph_y = graph_y_prev = graph_angle = 0.0;
    ASSERT_TRUE(open_benchmark_window());  // leaves drawing begun on the backbuffer
    fake::log.clear();
  }

  // Plots until the first draw_box (the end of a graph) and returns how many values that took.
  int64_t plot_one_graph(int variant) {
    for (int64_t n = 1; n <= 100000; ++n) {
      const size_t before = fake::log.size();
      plot_next_value(variant);
      for (size_t i = before; i < fake::log.size(); ++i)
        if (fake::log[i].what == op::draw_box) return n;
    }
    return -1;
  }
};

struct first_calls_case {
  int variant;
  fake::call first;
  fake::call second;
};

TEST_F(plotter, first_two_values_of_the_program) {
  const first_calls_case cases[] = {
      {1, fake::draw_line(-1, 400, 0, 199, blue), fake::draw_line(0, 199, 1, 197, blue)},
      {2, fake::draw_line(-1, 400, 0, 199, blue), fake::draw_line(0, 199, 1, 197, blue)},
      // x moves by 0.1: the second line still starts at R(0.1 - 1) = -1 and ends in column 0.
      {3, fake::draw_line(-1, 400, 0, 199, blue), fake::draw_line(-1, 199, 0, 197, blue)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("variant " + std::to_string(c.variant));
    SetUp();
    plot_next_value(c.variant);
    EXPECT_DOUBLE_EQ(graph_angle, 0.007847);
    EXPECT_NEAR(graph_y, 201.4124455045776, 1e-12);
    EXPECT_EQ(graph_y_prev, graph_y);
    plot_next_value(c.variant);
    EXPECT_DOUBLE_EQ(graph_angle, 0.007847 + 0.007847);
    // Only the two lines: nothing else is drawn, presented or cleared.
    EXPECT_EQ(fake::log, (std::vector<fake::call>{c.first, c.second}));
  }
}

TEST_F(plotter, halves_round_to_the_even_neighbour) {
  struct rounding_case {
    double x;
    double y_prev;
    int64_t x1, y1, x2;
  };
  const rounding_case cases[] = {
      {0.5, 0.0, 0, 400, 0},        // R(-0.5) = 0, R(0.5) = 0
      {1.5, 198.5, 0, 202, 2},      // R(0.5) = 0, R(201.5) = 202, R(1.5) = 2
      {2.5, 197.5, 2, 202, 2},      // R(1.5) = 2, R(202.5) = 202, R(2.5) = 2
      {3.5, 201.41, 2, 199, 4},     // R(2.5) = 2, R(198.59) = 199, R(3.5) = 4
      {799.5, 380.0, 798, 20, 800}, // R(798.5) = 798, R(799.5) = 800
      {-0.5, 20.5, -2, 380, 0},     // R(-1.5) = -2, R(379.5) = 380, R(-0.5) = 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x));
    SetUp();
    graph_x = c.x;
    graph_y_prev = c.y_prev;
    plot_next_value(2);
    const auto lines = fake::only(op::draw_line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].a, c.x1);
    EXPECT_EQ(lines[0].b, c.y1);
    EXPECT_EQ(lines[0].c, c.x2);
  }
}

TEST_F(plotter, a_graph_has_801_values_or_8001_in_variant_3) {
  struct graph_case {
    int variant;
    int64_t values;
    double last_x;  // x of the value that completes the graph
    std::vector<fake::call> at_the_edge;  // what follows its line
  };
  const graph_case cases[] = {
      // Straight in the window: cleared there, the backbuffer not presented.
      {1, 801, 800.0, {fake::draw_box(0, 0, 800, 400, white)}},
      {2, 801, 800.0,
       {fake::stop_drawing(), fake::set_image_view(backbuffer_id),
        fake::start_drawing_image(backbuffer_id), fake::draw_box(0, 0, 800, 400, white)}},
      // 8000 additions of 0.1 give 800.0000000001133, the first x not below 800.
      {3, 8001, 800.0000000001133,
       {fake::stop_drawing(), fake::set_image_view(backbuffer_id),
        fake::start_drawing_image(backbuffer_id), fake::draw_box(0, 0, 800, 400, white)}},
      {4, 801, 800.0,
       {fake::stop_drawing(), fake::set_image_view(backbuffer_id),
        fake::start_drawing_image(backbuffer_id), fake::random(0, 255, 0),
        fake::random(0, 255, 0), fake::random(0, 255, 0), fake::draw_box(0, 0, 800, 400, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("variant " + std::to_string(c.variant));
    for (int graph = 0; graph < 2; ++graph) {
      SCOPED_TRACE("graph " + std::to_string(graph + 1));
      fake::log.clear();
      const int64_t start_lines = fake::lines;
      // Every graph starts at the left edge: the first from the program's start, the second
      // from the wrap of the first.
      EXPECT_EQ(graph_x, 0.0);
      EXPECT_EQ(plot_one_graph(c.variant), c.values);
      EXPECT_EQ(fake::lines - start_lines, c.values);
      EXPECT_EQ(graph_x, 0.0);

      const auto lines = fake::only(op::draw_line);
      ASSERT_EQ(static_cast<int64_t>(lines.size()), c.values);
      EXPECT_EQ(lines.front().a, -1);
      EXPECT_EQ(lines.front().c, 0);
      // The value at the right edge is drawn: its line ends in column 800.
      EXPECT_EQ(lines.back().a, 799);
      EXPECT_EQ(lines.back().c, 800);
      // The value before it lies at 799, or at 799.9 where x moves by 0.1.
      EXPECT_EQ(lines[lines.size() - 2].c, c.variant == 3 ? 800 : 799);

      // Nothing but lines (and variant 4's draws) before the edge; then the edge's action.
      size_t last_line = 0;
      for (size_t i = 0; i < fake::log.size(); ++i) {
        if (fake::log[i].what == op::draw_line) last_line = i;
      }
      for (size_t i = 0; i < last_line; ++i) {
        EXPECT_TRUE(fake::log[i].what == op::draw_line || fake::log[i].what == op::random_int)
            << fake::log[i];
      }
      const std::vector<fake::call> tail(fake::log.begin() + last_line + 1, fake::log.end());
      EXPECT_EQ(tail, c.at_the_edge);
    }
    SetUp();
  }
  // The x of the completing value, checked on its own: the graph ends exactly there.
  for (const auto& c : cases) {
    SCOPED_TRACE("last x, variant " + std::to_string(c.variant));
    SetUp();
    for (int64_t n = 1; n < c.values - 1; ++n) plot_next_value(c.variant);
    EXPECT_LT(graph_x, 800.0);
    plot_next_value(c.variant);
    EXPECT_GE(graph_x, 800.0);
    EXPECT_NEAR(graph_x, c.last_x, 1e-9);
  }
}

TEST_F(plotter, variant_3_draws_a_vertical_line_at_x_one_half) {
  // After a wrap x is 0 again; five steps of 0.1 make it exactly 0.5.
  const int64_t expected[][2] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 0}, {0, 1}};
  graph_x = 800.0000000001133;
  plot_next_value(3);  // the value at the edge: wraps
  ASSERT_EQ(graph_x, 0.0);
  fake::log.clear();
  for (int i = 0; i < 7; ++i) plot_next_value(3);
  const auto lines = fake::only(op::draw_line);
  ASSERT_EQ(lines.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_EQ(lines[i].a, expected[i][0]);
    EXPECT_EQ(lines[i].c, expected[i][1]);
    // Each line starts at the y where the one before ended.
    if (i > 0) {
      EXPECT_EQ(lines[i].b, lines[i - 1].d);
    }
  }
}

TEST_F(plotter, variant_4_draws_factor_then_blue_green_red) {
  fake::random_values = {7, 11, 22, 33, 19, 1, 2, 3};
  plot_next_value(4);
  const double s1 = std::sin(0.007847) * 10.0;
  EXPECT_EQ(graph_y, s1 * 7.0 + 200.0);
  plot_next_value(4);
  const double s2 = std::sin(0.007847 + 0.007847) * 10.0;
  EXPECT_EQ(graph_y, s2 * 19.0 + 200.0);

  const std::vector<fake::call> expected = {
      fake::random(5, 19, 7),
      fake::random(0, 255, 11),
      fake::random(0, 255, 22),
      fake::random(0, 255, 33),
      fake::draw_line(-1, 400, 0, std::lrint(400.0 - (s1 * 7.0 + 200.0)), rgb(33, 22, 11)),
      fake::random(5, 19, 19),
      fake::random(0, 255, 1),
      fake::random(0, 255, 2),
      fake::random(0, 255, 3),
      fake::draw_line(0, std::lrint(400.0 - (s1 * 7.0 + 200.0)), 1,
                      std::lrint(400.0 - (s2 * 19.0 + 200.0)), rgb(3, 2, 1)),
  };
  EXPECT_EQ(fake::log, expected);
}

TEST_F(plotter, variant_4_rounds_the_sine_term_before_the_factor) {
  // Values where sin * 10 * f and sin * (10 * f) differ in the last bit; the sine term is
  // rounded to a double first, then multiplied by the factor.
  struct noise_case {
    int values_before;  // variant 4 values plotted first, each with factor 5
    int factor;
    double y;
  };
  const noise_case cases[] = {{10, 14, 212.06937955962928}, {11, 13, 212.2232376756761},
                              {14, 17, 219.96367769507566}};
  for (const auto& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.values_before + 1));
    SetUp();
    for (int i = 0; i < c.values_before; ++i) {
      for (int v : {5, 0, 0, 0}) fake::random_values.push_back(v);
    }
    for (int v : {c.factor, 0, 0, 0}) fake::random_values.push_back(v);
    for (int i = 0; i <= c.values_before; ++i) plot_next_value(4);
    EXPECT_EQ(graph_y, c.y);
  }
}

TEST_F(plotter, variant_4_takes_three_more_draws_for_the_background) {
  graph_x = 800.0;
  graph_y_prev = 200.0;
  fake::random_values = {5, 1, 2, 3, 40, 50, 60};
  plot_next_value(4);
  const int64_t y2 = std::lrint(400.0 - graph_y);
  const std::vector<fake::call> expected = {
      fake::random(5, 19, 5),
      fake::random(0, 255, 1),
      fake::random(0, 255, 2),
      fake::random(0, 255, 3),
      fake::draw_line(799, 200, 800, y2, rgb(3, 2, 1)),
      fake::stop_drawing(),
      fake::set_image_view(backbuffer_id),
      fake::start_drawing_image(backbuffer_id),
      fake::random(0, 255, 40),
      fake::random(0, 255, 50),
      fake::random(0, 255, 60),
      fake::draw_box(0, 0, 800, 400, rgb(60, 50, 40)),
  };
  EXPECT_EQ(fake::log, expected);
  EXPECT_EQ(graph_x, 0.0);
}

TEST_F(plotter, variant_4_amplitude_follows_the_factor) {
  struct amplitude_case {
    int factor;
    int64_t top, bottom;  // screen rows the whole graph stays within, and reaches
  };
  const amplitude_case cases[] = {{5, 150, 250}, {19, 10, 390}};
  for (const auto& c : cases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor));
    SetUp();
    graph_y_prev = 200.0;
    for (int i = 0; i < 801; ++i) {
      fake::random_values.push_back(c.factor);
      for (int j = 0; j < 3; ++j) fake::random_values.push_back(128);
    }
    for (int i = 0; i < 801; ++i) plot_next_value(4);
    int64_t lowest = 1000, highest = -1000;
    for (const auto& l : fake::only(op::draw_line)) {
      lowest = std::min(lowest, l.d);
      highest = std::max(highest, l.d);
    }
    EXPECT_EQ(lowest, c.top);
    EXPECT_EQ(highest, c.bottom);
  }
}

TEST_F(plotter, state_carries_from_one_test_to_the_next) {
  for (int i = 0; i < 3; ++i) plot_next_value(1);
  for (int i = 0; i < 120; ++i) plot_next_value(2);
  EXPECT_EQ(graph_x, 123.0);
  for (int i = 0; i < 4; ++i) plot_next_value(3);
  EXPECT_NEAR(graph_x, 123.4, 1e-9);
  fake::random_values = {5, 0, 0, 0, 5, 0, 0, 0};
  plot_next_value(4);
  plot_next_value(4);
  // Variant 4 keeps the fraction that variant 3 left.
  EXPECT_NEAR(graph_x, 125.4, 1e-9);

  double angle = 0.0;
  for (int i = 0; i < 129; ++i) angle = angle + 0.007847;
  EXPECT_EQ(graph_angle, angle);

  const auto lines = fake::only(op::draw_line);
  ASSERT_EQ(lines.size(), 129u);
  // Test 2 continues at x 3, test 3 at 123, test 4 at 123.4: R(122.4) = 122 to R(123.4) = 123.
  EXPECT_EQ(lines[3].a, 2);
  EXPECT_EQ(lines[3].c, 3);
  EXPECT_EQ(lines[123].a, 122);
  EXPECT_EQ(lines[123].c, 123);
  EXPECT_EQ(lines[127].a, 122);
  EXPECT_EQ(lines[127].c, 123);
  EXPECT_EQ(lines[128].a, 123);
  EXPECT_EQ(lines[128].c, 124);
  // The curve never breaks: each line starts at the y where the one before ended.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].b, lines[i - 1].d) << i;
  // No wrap happened, so nothing was presented or cleared.
  EXPECT_TRUE(fake::only(op::draw_box).empty());
  EXPECT_TRUE(fake::only(op::set_image_view).empty());
}

}  // namespace
