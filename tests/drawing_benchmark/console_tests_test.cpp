// The console tests of drawing_benchmark: where durations stand, the start values, and what
// the workloads leave behind when run in full.
#include <gtest/gtest.h>

#include <string>

#include "drawing_benchmark/console_tests.h"
#include "drawing_benchmark/drawing_benchmark.h"

namespace {

struct alignment_case {
  int64_t duration_ms;
  int first_column;
};

class DurationColumn : public ::testing::TestWithParam<alignment_case> {};

// The last digit always stands in column 73, whatever the length.
TEST_P(DurationColumn, LastDigitInColumn73) {
  const alignment_case& k = GetParam();
  int column = duration_column(k.duration_ms);
  EXPECT_EQ(column, k.first_column);
  EXPECT_EQ(column + static_cast<int>(number_text(static_cast<uint64_t>(k.duration_ms)).size()) -
                1,
            73);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, DurationColumn,
    ::testing::Values(alignment_case{0, 73},           // "0"
                      alignment_case{7, 73},           // one digit
                      alignment_case{1234, 70},        // a usual duration
                      alignment_case{12345678, 66},    // 8 digits: just inside the bracket
                      alignment_case{123456789, 65},   // 9 digits: over the opening bracket
                      alignment_case{1234567890, 64},  // longer ones go further left
                      alignment_case{-1, 54}));        // read as unsigned: 18446744073709551615

TEST(StartValues, EveryProgramVariableGetsItsStartValue) {
  // Scramble everything first, so that a value left out shows.
  int_count = 5;
  float_count = 5.0;
  text_value = u"zz";
  string_round = 5;
  start_ms = int_test_ms = float_test_ms = string_test_ms = 5;
  benchmark_window = reinterpret_cast<window*>(&int_count);
  backbuffer = reinterpret_cast<image*>(&int_count);
  graph_x = graph_y = graph_y_prev = graph_angle = 5.0;
  test_state = test_started = values_total = values_this_second = 5;
  test_start_ms = second_start_ms = 5;
  for (int i = 0; i < 4; ++i) wps_result[i] = fps_result[i] = 5;

  set_start_values();

  EXPECT_EQ(int_count, 0);
  EXPECT_EQ(float_count, 0.0);
  EXPECT_EQ(text_value, u"aaaaaaaaa");
  EXPECT_EQ(string_round, 0);
  EXPECT_EQ(start_ms, 0);
  EXPECT_EQ(int_test_ms, 0);
  EXPECT_EQ(float_test_ms, 0);
  EXPECT_EQ(string_test_ms, 0);
  EXPECT_EQ(benchmark_window, nullptr);
  EXPECT_EQ(backbuffer, nullptr);
  EXPECT_EQ(graph_x, 0.0);
  EXPECT_EQ(graph_y, 0.0);
  EXPECT_EQ(graph_y_prev, 0.0);
  EXPECT_EQ(graph_angle, 0.0);
  EXPECT_EQ(test_state, 1);
  EXPECT_EQ(test_started, 0);
  EXPECT_EQ(values_total, 0);
  EXPECT_EQ(values_this_second, 0);
  EXPECT_EQ(test_start_ms, 0);
  EXPECT_EQ(second_start_ms, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wps_result[i], 0) << i;
    EXPECT_EQ(fps_result[i], 0) << i;
  }
}

// The workloads run in full from their start values. The end values are those of the loops as
// written, pass by pass, with IEEE doubles rounded to nearest.
TEST(Workloads, IntegerCountEndsAt1000000001) {
  set_start_values();
  run_int_test();
  EXPECT_EQ(int_count, 1000000001);
}

TEST(Workloads, DoubleCountEndsJustPastOneMillion) {
  set_start_values();
  run_float_test();
  EXPECT_EQ(float_count, 1000000.0005291341);
}

// Whatever text_value held before, every assignment leaves exactly the literal and its
// terminator: the storage grows for a shorter text and the size drops for a longer one.
class StringTest : public ::testing::TestWithParam<std::u16string> {};

TEST_P(StringTest, MakesTenMillionAndOnePassesAndEndsWithTheLastText) {
  set_start_values();
  text_value = GetParam();
  string_round = 77;  // the test sets its own counter to 0 first
  run_string_test();
  EXPECT_EQ(string_round, 10000001);
  EXPECT_EQ(text_value, u"123456789");
  EXPECT_EQ(text_value.size(), 9u);
  EXPECT_EQ(text_value.c_str()[9], u'\0');
}

INSTANTIATE_TEST_SUITE_P(Workloads, StringTest,
                         ::testing::Values(u"aaaaaaaaa", u"", u"zz",
                                           u"a text far longer than any of the ten"));

}  // namespace
