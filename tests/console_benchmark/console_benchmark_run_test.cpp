// The whole run of console_benchmark against the recording console: the layout in its order,
// the timed spans, the printed durations, the workloads' end values and the exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_console_services.h"

int console_benchmark_main();
extern int32_t zahl_1;
extern double zahl_2;
extern char Text[10];
extern int32_t i;

namespace {

struct text_case {
  int col, row, fg;
  const char* text;
};

// Durations come from the fake clock: test 1 takes 0 ms, test 2 42 ms, and test 3 5000000 ms,
// whose product with 1000 no longer fits 32 bits.
const std::vector<int64_t> clock_readings = {100, 100, 200, 242, 1000, 5001000};

const text_case layout[] = {
    {0, 0, 7, "Performance-Test: Programmiersprache Korell"},
    {0, 1, 7, "------------------------------------------------------------"},
    {0, 4, 7, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochz\xC3\xA4hlen"},
    {67, 4, 7, "[         ]"},
    {0, 5, 7, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochz\xC3\xA4hlen"},
    {67, 5, 7, "[         ]"},
    {0, 6, 7, "[    ]   Test 3: Stringinhalt 100.000.000 mal \xC3\xA4ndern"},
    {67, 6, 7, "[         ]"},
    {0, 13, 7, "zu Test 2: die Schrittweite ist 0,001"},
    {2, 4, 10, "->"},
    {2, 4, 10, "ok"},
    {68, 4, 14, "     0 ms"},
    {2, 5, 10, "->"},
    {2, 5, 10, "ok"},
    {68, 5, 14, "    42 ms"},
    {2, 6, 10, "->"},
    {2, 6, 10, "ok"},
    {68, 6, 14, "5000000 ms"},
    {9, 8, 10, "Abgeschlossen!   ---Beenden mit beliebiger Taste---"},
};

TEST(console_benchmark_run, layout_timing_workloads_and_exit_status) {
  fake.reset();
  fake.clock_values = clock_readings;
  fake.wait_key_status = 3;  // main must hand on whatever the wait returns

  int status = console_benchmark_main();
  auto calls = fake.take();

  EXPECT_EQ(status, 3);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().str(), "mode 79 20");
  EXPECT_EQ(calls.back().str(), "wait_key");

  // Each text: one cursor_option (ending with the attribute), then one printf at the place
  // and in the colour of the layout, and nothing else in between.
  std::vector<size_t> printed;
  for (size_t k = 0; k < calls.size(); ++k)
    if (calls[k].what == "printf") printed.push_back(k);
  ASSERT_EQ(printed.size(), sizeof layout / sizeof layout[0]);
  for (size_t n = 0; n < printed.size(); ++n) {
    SCOPED_TRACE(layout[n].text);
    const console_call& p = calls[printed[n]];
    EXPECT_EQ(p.text, layout[n].text);
    EXPECT_EQ(p.col, layout[n].col);
    EXPECT_EQ(p.row, layout[n].row);
    EXPECT_EQ(p.attribute, layout[n].fg);  // background 0
    ASSERT_GE(printed[n], 7u);
    std::vector<std::string> before;
    for (size_t k = printed[n] - 7; k < printed[n]; ++k) before.push_back(calls[k].str());
    EXPECT_EQ(before, (std::vector<std::string>{
                          "std_output", "read_cursor", "std_output",
                          "set_cursor " + std::to_string(layout[n].col) + " " +
                              std::to_string(layout[n].row),
                          "cursor_info 1 0", "std_output",
                          "attribute " + std::to_string(layout[n].fg)}));
  }

  // Between "->" and "ok" of each test: the two clock readings and nothing else.
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t + 1);
    size_t arrow = printed[9 + 3 * t], ok = printed[10 + 3 * t];
    std::vector<std::string> span;
    for (size_t k = arrow + 1; k < ok; ++k) span.push_back(calls[k].str());
    ASSERT_GE(span.size(), 2u);
    EXPECT_EQ(span[0], "clock");
    EXPECT_EQ(span[1], "clock");
    EXPECT_EQ(span.size(), 9u);  // the two readings, then the 7 calls of cursor_option
  }
  int clocks = 0, sleeps = 0;
  for (const auto& c : calls) {
    clocks += c.what == "clock";
    sleeps += c.what == "sleep";
  }
  EXPECT_EQ(clocks, 6);
  EXPECT_EQ(sleeps, 0);

  // The workloads ran in full.
  EXPECT_EQ(zahl_1, 1000000001);
  EXPECT_EQ(zahl_2, 1000000.0005291341);  // reached after 999999982 additions of 0.001
  EXPECT_EQ(i, 10000001);
  EXPECT_EQ(std::memcmp(Text, "123456789", 10), 0);
}

}  // namespace
