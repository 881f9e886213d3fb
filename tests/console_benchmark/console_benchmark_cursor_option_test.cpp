// cursor_option against the recording console: every sentinel on every argument, what it
// remembers between calls, and the exact order of its console calls.
//
// Its memory lives in statics for the whole process, so the scenario is one ordered table
// that starts from the zeros the program starts with; nothing else in this executable calls
// cursor_option before it.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_console_services.h"
#include "platform/console_services.h"

void cursor_option(int32_t x, int32_t y, int32_t size, int32_t foreground, int32_t background);

namespace {

constexpr int none = INT_MIN;  // the call must not move the cursor

struct step {
  int32_t x, y, size, fg, bg;
  int move_x, move_y;        // coordinate handed to the console, or none
  uint32_t info_size;        // cursor information handed to the console
  bool info_visible;
  uint16_t attribute;        // attribute handed to the console
  int at_col, at_row;        // where the console's cursor stands afterwards
  const char* print;         // printed after the call (moves the console's cursor), or nullptr
  const char* why;
};

const step scenario[] = {
    // x, y, size, fg, bg | moved to | info | attr | cursor at | print
    {-1, -1, -1, -1, -1, 0, 0, 1, false, 0, 0, 0, nullptr,
     "before any -2 the saved values are the initial zeros: black on black, hidden, at 0,0"},
    {0, 0, 0, 7, 0, 0, 0, 1, false, 7, 0, 0, nullptr, "plain values; size 0 hides with size 1"},
    {10, 3, -4, -4, -4, 10, 3, 25, true, 7, 10, 3, nullptr,
     "-4 gives size 25 visible, grey on black"},
    {-4, 5, 0, 7, 0, none, none, 1, false, 7, 10, 3, nullptr,
     "-4 on x leaves the position and its memory alone; info and attribute still set"},
    {5, -4, -3, 7, 0, none, none, 1, false, 7, 10, 3, nullptr,
     "-4 on y likewise; size -3 repeats the remembered 0 and hides again"},
    {-3, -3, -4, 7, 0, 10, 3, 25, true, 7, 10, 3, nullptr,
     "-3 moves to the last handled position (10,3), not to the skipped 5"},
    {-3, -3, -3, 7, 0, -3, -3, 25, true, 7, 10, 3, nullptr,
     "a second -3 hands the remembered -3,-3 on; the console refuses it"},
    {-2, -2, 0, 7, 0, none, none, 1, false, 7, 10, 3, "hallo",
     "-2 saves where the cursor stands and does not move it"},
    {-1, -1, 0, 7, 0, 10, 3, 1, false, 7, 10, 3, nullptr,
     "-1 returns to where the cursor stood before the printing"},
    {20, 8, 0, 7, 0, 20, 8, 1, false, 7, 20, 8, nullptr, "plain move"},
    {-2, 7, 0, 7, 0, none, none, 1, false, 7, 20, 8, nullptr,
     "-2 on x alone saves the column only and does not move"},
    {-3, -3, 0, 7, 0, -2, 7, 1, false, 7, 20, 8, nullptr,
     "the last position is remembered as passed: -2 and 7; refused"},
    {-1, -1, 0, 7, 0, 20, 3, 1, false, 7, 20, 3, nullptr,
     "saved column from the -2 on x, saved row still from the earlier -2"},
    {-3, -3, 0, 7, 0, -1, -1, 1, false, 7, 20, 3, nullptr, "-1,-1 remembered as passed; refused"},
    {65536 + 5, 2 * 65536 + 2, 0, 7, 0, 5, 2, 1, false, 7, 5, 2, nullptr,
     "only the low 16 bits of a coordinate arrive"},
    {-65535, 4, 0, 7, 0, 1, 4, 1, false, 7, 1, 4, nullptr,
     "a negative that is no sentinel is truncated too (low bits 0x0001)"},
    {-5, 4, 0, 7, 0, -5, 4, 1, false, 7, 1, 4, nullptr, "-5 is handed on and refused"},
    {32768, 1, 0, 7, 0, -32768, 1, 1, false, 7, 1, 4, nullptr,
     "32768 arrives as the signed 16-bit -32768; refused"},
    {-4, -4, 50, 7, 0, none, none, 50, true, 7, 1, 4, nullptr, "size 50"},
    {-4, -4, -2, 7, 0, none, none, 50, true, 7, 1, 4, nullptr, "-2 saves 50 and applies it"},
    {-4, -4, 0, 7, 0, none, none, 1, false, 7, 1, 4, nullptr, "hidden"},
    {-4, -4, -1, 7, 0, none, none, 50, true, 7, 1, 4, nullptr, "-1 gives the saved 50"},
    {-4, -4, -3, 7, 0, none, none, 50, true, 7, 1, 4, nullptr,
     "-3 gives 50: the size as resolved, not the -1 passed"},
    {-4, -4, -7, 7, 0, none, none, uint32_t(-7), true, 7, 1, 4, nullptr,
     "a negative size that is no sentinel is handed on as it is"},
    {-4, -4, 0, -12, -4, none, none, 1, false, 12, 1, 4, nullptr,
     "a negative colour gives its absolute value; -4 background is black"},
    {-4, -4, 0, -3, -3, none, none, 1, false, 12, 1, 4, nullptr,
     "-3 gives the remembered -12, absolute value taken again"},
    {-4, -4, 0, 14, 1, none, none, 1, false, 30, 1, 4, nullptr, "attribute fg + 16 * bg"},
    {-4, -4, 0, -2, -2, none, none, 1, false, 30, 1, 4, nullptr,
     "-2 saves both last colours and applies them"},
    {-4, -4, 0, -4, -4, none, none, 1, false, 7, 1, 4, nullptr, "-4 gives grey on black"},
    {-4, -4, 0, -1, -1, none, none, 1, false, 30, 1, 4, nullptr, "-1 gives the saved colours"},
    {-4, -4, 0, -5, -9, none, none, 1, false, 5 + 16 * 9, 1, 4, nullptr, "negative pair"},
    {-4, -4, 0, -2, -2, none, none, 1, false, 5 + 16 * 9, 1, 4, nullptr,
     "-2 saves the colours as resolved, negatives included"},
    {-4, -4, 0, 7, 0, none, none, 1, false, 7, 1, 4, nullptr, "grey on black"},
    {-4, -4, 0, -1, -1, none, none, 1, false, 5 + 16 * 9, 1, 4, nullptr,
     "the saved negatives come back as absolute values"},
    {-4, -4, 0, 16, 0, none, none, 1, false, 16, 1, 4, nullptr,
     "foreground 16 carries into the background: black on blue"},
    {-4, -4, 0, 7, 16, none, none, 1, false, 263, 1, 4, nullptr,
     "background 16 reaches the bits above the colours"},
    {-4, -4, 0, 1, 4096, none, none, 1, false, 1, 1, 4, nullptr,
     "only the low 16 bits of the attribute arrive"},
    {-4, -4, 0, INT32_MIN, 0, none, none, 1, false, 0, 1, 4, nullptr,
     "the most negative foreground: absolute value 2^31 in 32 bits, low bits 0"},
    {-4, -4, 0, 3, INT32_MAX, none, none, 1, false, uint16_t(3 + 16u * 0x7fffffffu), 1, 4,
     nullptr, "the largest background wraps in 32 bits"},
};

std::vector<std::string> expected_calls(const step& s) {
  std::vector<std::string> out = {"std_output", "read_cursor"};
  if (s.move_x != none) {
    out.push_back("std_output");
    out.push_back("set_cursor " + std::to_string(s.move_x) + " " + std::to_string(s.move_y));
  }
  out.push_back("cursor_info " + std::to_string(s.info_size) + " " +
                std::to_string(int(s.info_visible)));
  out.push_back("std_output");
  out.push_back("attribute " + std::to_string(s.attribute));
  return out;
}

std::vector<std::string> strings(const std::vector<console_call>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.str());
  return out;
}

TEST(cursor_option, scenario_from_the_initial_zeros) {
  fake.reset();
  fake.cols = 79;
  fake.rows = 20;
  int k = 0;
  for (const step& s : scenario) {
    SCOPED_TRACE("step " + std::to_string(k++) + ": " + s.why);
    cursor_option(s.x, s.y, s.size, s.fg, s.bg);
    EXPECT_EQ(strings(fake.take()), expected_calls(s));
    if (s.print) {
      // What main does between two calls: the text moves the console's cursor.
      console_printf("%s", s.print);
      fake.take();
    }
    EXPECT_EQ(fake.col, s.print ? s.at_col + int(std::string(s.print).size()) : s.at_col);
    EXPECT_EQ(fake.row, s.at_row);
  }
}

// A call that finds another call in progress waits in 5 ms sleeps until it has finished, and
// then makes its own calls.
TEST(cursor_option, a_second_caller_waits_for_the_call_in_progress) {
  fake.reset();
  fake.cols = 79;
  fake.rows = 20;
  std::mutex m;
  std::condition_variable cv;
  bool first_inside = false, second_slept = false;

  fake.on_read_cursor = [&] {
    std::unique_lock<std::mutex> g(m);
    if (first_inside) return;  // the second caller's own read
    first_inside = true;
    cv.notify_all();
    // Hold the first call here until the second has found it busy (bounded, so a missing
    // busy flag fails the test instead of hanging it).
    cv.wait_for(g, std::chrono::seconds(20), [&] { return second_slept; });
  };
  fake.on_sleep = [&] {
    {
      std::lock_guard<std::mutex> g(m);
      second_slept = true;
    }
    cv.notify_all();
    std::this_thread::yield();
  };

  std::thread first([] { cursor_option(1, 1, 0, 7, 0); });
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return first_inside; }));
  }
  std::thread second([] { cursor_option(2, 2, 0, 10, 0); });
  first.join();
  second.join();

  auto calls = fake.take();
  std::thread::id first_id = calls.front().thread;
  std::vector<std::string> first_calls, second_calls;
  size_t last_first = 0, first_second = calls.size();
  int sleeps = 0;
  for (size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].what == "sleep") {
      ++sleeps;
      EXPECT_EQ(calls[k].a, 5);
      EXPECT_NE(calls[k].thread, first_id);
      continue;
    }
    if (calls[k].thread == first_id) {
      first_calls.push_back(calls[k].str());
      last_first = k;
    } else {
      second_calls.push_back(calls[k].str());
      if (first_second == calls.size()) first_second = k;
    }
  }
  EXPECT_GE(sleeps, 1);
  EXPECT_LT(last_first, first_second) << "the second call started before the first had ended";
  EXPECT_EQ(first_calls, (std::vector<std::string>{"std_output", "read_cursor", "std_output",
                                                   "set_cursor 1 1", "cursor_info 1 0",
                                                   "std_output", "attribute 7"}));
  EXPECT_EQ(second_calls, (std::vector<std::string>{"std_output", "read_cursor", "std_output",
                                                    "set_cursor 2 2", "cursor_info 1 0",
                                                    "std_output", "attribute 10"}));
}

}  // namespace
