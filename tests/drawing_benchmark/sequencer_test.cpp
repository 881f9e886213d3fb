// The drawing test sequencer against the recording fake and a scripted clock: the passes,
// the entry actions, the per-second refresh, the finish with its figures on the status bar and
// the console, the close request and the end of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "fake_platform.h"
#include "platform/window.h"

namespace {

using fake::op;

constexpr uint32_t blue = 0xFF0000;
constexpr uint32_t white = 0xFFFFFF;
constexpr int64_t backbuffer_id = 1;
constexpr int64_t window_id = 1;

const char* const titles[4] = {
    "Test 1: direkt in die GUI zeichnen (10 sek)",
    "Test 2: in den Backbuffer zeichnen (10 sek)",
    "Test 3: in den Backbuffer zeichnen; skaliert mit Faktor 10",
    "Test 4: mit Backbuffer, Sinus mit Rauschen",
};

// Thrown from the fake poll to stop a run at a chosen pass.
struct stop_run {};

enum class ending { returned, program_ended, stopped, runaway };

class sequencer : public ::testing::Test {
 protected:
  void SetUp() override { start_at(1); }

  // The program's state as the main sequence leaves it, but with test k selected, and the
  // window opened as the set-up leaves it (drawing begun on the backbuffer).
  void start_at(int64_t k) {
    fake::reset();
    graph_x = graph_y = graph_y_prev = graph_angle = 0.0;
    test_state = k;
    test_started = 0;
    values_total = values_this_second = 0;
    test_start_ms = second_start_ms = 0;
    std::fill(std::begin(wps_result), std::end(wps_result), 0);
    std::fill(std::begin(fps_result), std::end(fps_result), 0);
    ASSERT_TRUE(open_benchmark_window());
    fake::log.clear();
  }

  // The clock advances with the passes: pass p (counted by the polls before it) reads
  // p * num / den ms.
  static void clock_by_pass(int64_t num, int64_t den) {
    fake::clock_fn = [num, den] { return fake::polls * num / den; };
  }

  // Pass p reads times[p] (the last one for all later passes).
  static void clock_by_table(std::vector<int64_t> times) {
    fake::clock_fn = [times] {
      return times[std::min<size_t>(static_cast<size_t>(fake::polls), times.size() - 1)];
    };
  }

  static void stop_at_poll(int64_t n) {
    fake::poll_fn = [n] {
      if (fake::polls == n) throw stop_run{};
      return 0;
    };
  }

  // Stops at the poll of the pass that finished the running test.
  static void stop_after_finish() {
    fake::poll_fn = [] {
      if (test_started == 0) throw stop_run{};
      return 0;
    };
  }

  static ending run() {
    try {
      run_drawing_tests();
      return ending::returned;
    } catch (const fake::program_ended&) {
      return ending::program_ended;
    } catch (const stop_run&) {
      return ending::stopped;
    } catch (const fake::runaway&) {
      return ending::runaway;
    }
  }

  static std::vector<fake::call> status_calls() {
    std::vector<fake::call> out;
    for (const auto& c : fake::log)
      if (c.what == op::status_text || c.what == op::status_progress) out.push_back(c);
    return out;
  }

  static std::vector<fake::call> console_calls() {
    std::vector<fake::call> out;
    for (const auto& c : fake::log)
      if (c.what == op::locate || c.what == op::color || c.what == op::print) out.push_back(c);
    return out;
  }

  static std::vector<fake::call> entry_status(int64_t k) {
    return {fake::status_text(0, titles[k - 1]), fake::status_progress(1, 0),
            fake::status_text(2, "0 Werte/sek"), fake::status_text(3, "0 FPS")};
  }

  static size_t index_of(const fake::call& c, size_t from = 0) {
    for (size_t i = from; i < fake::log.size(); ++i)
      if (fake::log[i] == c) return i;
    return fake::log.size();
  }
};

TEST_F(sequencer, entry_pass_runs_the_entry_actions_in_order_and_counts_itself) {
  struct entry_case {
    int64_t k;
    std::vector<int> randoms;
    std::vector<fake::call> plot;  // what the pass's one value draws
  };
  const double s4 = std::sin(0.007847) * 10.0;
  const entry_case cases[] = {
      {1, {}, {fake::draw_line(-1, 400, 0, 199, blue)}},
      {2, {}, {fake::draw_line(-1, 400, 0, 199, blue)}},
      {3, {}, {fake::draw_line(-1, 400, 0, 199, blue)}},
      {4,
       {5, 0, 0, 255},
       {fake::random(5, 19, 5), fake::random(0, 255, 0), fake::random(0, 255, 0),
        fake::random(0, 255, 255),
        fake::draw_line(-1, 400, 0, std::lrint(400.0 - (s4 * 5.0 + 200.0)), rgb(255, 0, 0))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("test " + std::to_string(c.k));
    start_at(c.k);
    fake::random_values.assign(c.randoms.begin(), c.randoms.end());
    // Two separate readings at the entry, then one per check.
    fake::clock_readings = {100, 101, 102, 103};
    stop_at_poll(1);
    EXPECT_EQ(run(), ending::stopped);

    const int64_t row = 6 + c.k;
    std::vector<fake::call> expected = {
        fake::stop_drawing(),
        fake::set_image_view(backbuffer_id),
        fake::start_drawing_image(backbuffer_id),
        fake::locate(2, row),
        fake::color(10, 0),
        fake::print("->"),
        fake::draw_box(0, 0, 800, 400, white),
    };
    if (c.k == 1) {
      expected.push_back(fake::stop_drawing());
      expected.push_back(fake::start_drawing_window(window_id));
    }
    for (const auto& s : entry_status(c.k)) expected.push_back(s);
    for (int64_t t : {100, 101, 102, 103}) expected.push_back(fake::elapsed(t));
    for (const auto& p : c.plot) expected.push_back(p);
    EXPECT_EQ(fake::log, expected);

    EXPECT_EQ(values_this_second, 1);
    EXPECT_EQ(values_total, 1);
    EXPECT_EQ(test_started, 1);
    EXPECT_EQ(test_state, c.k);
    EXPECT_EQ(test_start_ms, 100);
    EXPECT_EQ(second_start_ms, 101);
  }
}

TEST_F(sequencer, refresh_shows_the_passes_of_the_second_before_it) {
  struct refresh_case {
    const char* name;
    int64_t k;
    int64_t ms_num, ms_den;  // ms per pass
    int64_t passes;          // passes run before the stop
    std::vector<fake::call> refresh;
  };
  const refresh_case cases[] = {
      // Passes at 0, 10, ..., 990 ms are counted; the one at exactly 1000 ms refreshes.
      {"100 per second", 1, 10, 1, 102,
       {fake::status_progress(1, 10), fake::status_text(2, "100 Werte/sek"),
        fake::status_text(3, "0 FPS")}},
      {"1000 per second, test 2", 2, 1, 1, 1002,
       {fake::status_progress(1, 10), fake::status_text(2, "1000 Werte/sek"),
        fake::status_text(3, "1 FPS")}},
      {"1000 per second, test 3", 3, 1, 1, 1002,
       {fake::status_progress(1, 10), fake::status_text(2, "1000 Werte/sek"),
        fake::status_text(3, "0 FPS")}},
      {"8000 per second, test 1", 1, 1, 8, 8002,
       {fake::status_progress(1, 10), fake::status_text(2, "8000 Werte/sek"),
        fake::status_text(3, "10 FPS")}},
      {"8000 per second, test 3", 3, 1, 8, 8002,
       {fake::status_progress(1, 10), fake::status_text(2, "8000 Werte/sek"),
        fake::status_text(3, "1 FPS")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_at(c.k);
    fake::quiet = true;
    clock_by_pass(c.ms_num, c.ms_den);
    stop_at_poll(c.passes);
    EXPECT_EQ(run(), ending::stopped);

    std::vector<fake::call> expected = entry_status(c.k);
    expected.insert(expected.end(), c.refresh.begin(), c.refresh.end());
    EXPECT_EQ(status_calls(), expected);
    // The refresh pass plots too, but is counted in no window; the pass after it opens the
    // next window.
    EXPECT_EQ(values_total, c.passes);
    EXPECT_EQ(fake::lines, c.passes);
    EXPECT_EQ(values_this_second, 1);
    EXPECT_EQ(second_start_ms, 1000);
  }
}

TEST_F(sequencer, next_window_starts_at_a_reading_taken_after_the_status_bar) {
  // Pass 0: entry (0, 0), checks (0, 0). Pass 1: check 1000 refreshes; the progress reads 1003,
  // the new window starts at 1005; check 1006. Pass 2 at 2004 lies 999 ms after 1005.
  fake::clock_readings = {0, 0, 0, 0, 1000, 1003, 1005, 1006, 2004, 2004};
  stop_at_poll(3);
  EXPECT_EQ(run(), ending::stopped);
  const std::vector<fake::call> pass_1 = {
      fake::elapsed(1000),
      fake::elapsed(1003),
      fake::status_progress(1, 10),
      fake::status_text(2, "1 Werte/sek"),
      fake::status_text(3, "0 FPS"),
      fake::elapsed(1005),
      fake::elapsed(1006),
      fake::draw_line(0, 199, 1, 197, blue),
      fake::poll(0),
  };
  const size_t start = index_of(fake::elapsed(1000));
  ASSERT_LE(start + pass_1.size(), fake::log.size());
  EXPECT_EQ(std::vector<fake::call>(fake::log.begin() + start,
                                    fake::log.begin() + start + pass_1.size()),
            pass_1);
  EXPECT_EQ(second_start_ms, 1005);
  EXPECT_EQ(values_this_second, 1);
  EXPECT_EQ(values_total, 3);
}

TEST_F(sequencer, finish_shows_the_results_in_the_status_bar_and_the_console) {
  struct finish_case {
    const char* name;
    int64_t k;
    int64_t ms_num, ms_den;
    int64_t total;
    const char* wps_status;
    const char* fps_status;
    int64_t fps_col;
    const char* fps_text;
    int64_t wps_col;
    const char* wps_text;
  };
  const finish_case cases[] = {
      {"80000 values, test 1", 1, 1, 8, 80000, "8000 Werte/sek", "10 FPS", 57, "10 FPS", 69,
       "8000 W/s"},
      {"80000 values, test 3", 3, 1, 8, 80000, "8000 Werte/sek", "1 FPS", 58, "1 FPS", 69,
       "8000 W/s"},
      {"80000 values, test 4", 4, 1, 8, 80000, "8000 Werte/sek", "10 FPS", 57, "10 FPS", 69,
       "8000 W/s"},
      {"10000 values, test 1", 1, 1, 1, 10000, "1000 Werte/sek", "1 FPS", 58, "1 FPS", 69,
       "1000 W/s"},
      {"10000 values, test 3", 3, 1, 1, 10000, "1000 Werte/sek", "0 FPS", 58, "0 FPS", 69,
       "1000 W/s"},
      {"5000 values, test 2", 2, 2, 1, 5000, "500 Werte/sek", "0 FPS", 58, "0 FPS", 70,
       "500 W/s"},
  };
  const int64_t next_state[5] = {0, 2, 3, 4, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_at(c.k);
    fake::quiet = true;
    clock_by_pass(c.ms_num, c.ms_den);
    stop_after_finish();
    const ending how = run();

    EXPECT_EQ(values_total, c.total);
    EXPECT_EQ(fake::lines, c.total);  // the finish pass plots nothing
    EXPECT_EQ(wps_result[c.k - 1], c.total / 10);
    EXPECT_EQ(fps_result[c.k - 1], std::stoll(c.fps_text));
    EXPECT_EQ(test_state, next_state[c.k]);
    EXPECT_EQ(test_started, 0);

    const auto status = status_calls();
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(std::vector<fake::call>(status.end() - 3, status.end()),
              (std::vector<fake::call>{fake::status_progress(1, 100),
                                       fake::status_text(2, c.wps_status),
                                       fake::status_text(3, c.fps_status)}));

    const int64_t row = 6 + c.k;
    EXPECT_EQ(console_calls(),
              (std::vector<fake::call>{
                  fake::locate(2, row), fake::color(10, 0), fake::print("->"),
                  fake::locate(2, row), fake::color(10, 0), fake::print("ok"),
                  fake::locate(c.fps_col, row), fake::color(14, 0), fake::print(c.fps_text),
                  fake::locate(c.wps_col, row), fake::color(14, 0), fake::print(c.wps_text)}));

    if (c.k == 4) {
      // The last test's finish closes the window in its own pass, with no poll.
      EXPECT_EQ(how, ending::returned);
      EXPECT_EQ(fake::log.back(), fake::close_window(window_id));
      EXPECT_EQ(fake::polls, c.total);
    } else {
      // The finish pass ends with a poll, and the next test is selected but not entered.
      EXPECT_EQ(how, ending::stopped);
      EXPECT_EQ(fake::polls, c.total + 1);
      EXPECT_TRUE(fake::only(op::close_window).empty());
    }
  }
}

TEST_F(sequencer, ten_second_limit_is_strict_and_may_meet_a_refresh) {
  struct limit_case {
    const char* name;
    std::vector<int64_t> pass_times;  // ms read by each pass
    int64_t total;
    std::vector<fake::call> status;   // after the entry's four
    std::vector<fake::call> console;  // after the entry's "->"
  };
  std::vector<int64_t> nine_thousand_at_zero(9000, 0);
  nine_thousand_at_zero.push_back(10000);
  const limit_case cases[] = {
      // 9999 ms still plots (and refreshes); exactly 10000 finishes and plots nothing.
      {"finish at exactly 10000 ms",
       {0, 9999, 10000},
       2,
       {fake::status_progress(1, 99), fake::status_text(2, "1 Werte/sek"),
        fake::status_text(3, "0 FPS"), fake::status_progress(1, 100),
        fake::status_text(2, "0 Werte/sek"), fake::status_text(3, "0 FPS")},
       {fake::locate(2, 7), fake::color(10, 0), fake::print("ok"), fake::locate(58, 7),
        fake::color(14, 0), fake::print("0 FPS"), fake::locate(72, 7), fake::color(14, 0),
        fake::print("0 W/s")}},
      // Both periods run out in one pass: the refresh texts, then at once the final ones.
      {"refresh and finish in one pass",
       nine_thousand_at_zero,
       9000,
       {fake::status_progress(1, 100), fake::status_text(2, "9000 Werte/sek"),
        fake::status_text(3, "11 FPS"), fake::status_progress(1, 100),
        fake::status_text(2, "900 Werte/sek"), fake::status_text(3, "1 FPS")},
       {fake::locate(2, 7), fake::color(10, 0), fake::print("ok"), fake::locate(58, 7),
        fake::color(14, 0), fake::print("1 FPS"), fake::locate(70, 7), fake::color(14, 0),
        fake::print("900 W/s")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_at(1);
    fake::quiet = true;
    clock_by_table(c.pass_times);
    stop_after_finish();
    EXPECT_EQ(run(), ending::stopped);
    EXPECT_EQ(values_total, c.total);
    EXPECT_EQ(fake::lines, c.total);
    EXPECT_EQ(static_cast<int64_t>(fake::polls), static_cast<int64_t>(c.pass_times.size()));

    std::vector<fake::call> status = entry_status(1);
    status.insert(status.end(), c.status.begin(), c.status.end());
    EXPECT_EQ(status_calls(), status);

    std::vector<fake::call> console = {fake::locate(2, 7), fake::color(10, 0), fake::print("->")};
    console.insert(console.end(), c.console.begin(), c.console.end());
    EXPECT_EQ(console_calls(), console);
  }
}

TEST_F(sequencer, close_request_ends_the_program_at_once) {
  struct close_case {
    const char* name;
    int64_t close_at_poll;  // 0: never
    ending how;
    int64_t rows_ok;  // console rows that got their result
    int64_t state_at_end;
  };
  // One value per ms, so each test takes 10001 passes (10000 values and the finish).
  const close_case cases[] = {
      {"in the first pass", 1, ending::program_ended, 0, 1},
      {"in the middle of test 2", 15000, ending::program_ended, 1, 2},
      {"at the poll of test 1's finish pass", 10001, ending::program_ended, 1, 2},
      {"at the poll of test 3's finish pass", 30003, ending::program_ended, 3, 4},
      {"never: every other code is ignored", 0, ending::returned, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_at(1);
    fake::quiet = true;
    clock_by_pass(1, 1);
    const int64_t close_at = c.close_at_poll;
    fake::poll_fn = [close_at] {
      if (fake::polls == close_at) return WINDOW_EVENT_CLOSE;
      static const int others[] = {0, 1, 3, 12, 15, 17, 255, 0x10 + 0x100};
      return others[fake::polls % 8];
    };
    EXPECT_EQ(run(), c.how);
    EXPECT_EQ(test_state, c.state_at_end);
    EXPECT_EQ(static_cast<int64_t>(
                  std::count(fake::log.begin(), fake::log.end(), fake::print("ok"))),
              c.rows_ok);
    if (c.how == ending::program_ended) {
      // Nothing after the close: no result, no window closing, no further poll.
      EXPECT_EQ(fake::log.back().what, op::end_program);
      EXPECT_EQ(fake::polls, c.close_at_poll);
      EXPECT_TRUE(fake::only(op::close_window).empty());
    } else {
      EXPECT_EQ(fake::log.back(), fake::close_window(window_id));
      EXPECT_TRUE(fake::only(op::end_program).empty());
    }
  }
}

TEST_F(sequencer, whole_run_goes_through_the_four_tests_in_order) {
  clock_by_pass(1, 1);
  EXPECT_EQ(run(), ending::returned);

  EXPECT_EQ(test_state, 0);
  EXPECT_EQ(test_started, 0);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("test " + std::to_string(k + 1));
    EXPECT_EQ(wps_result[k], 1000);
    EXPECT_EQ(fps_result[k], k == 2 ? 0 : 1);
  }
  EXPECT_EQ(fake::only(op::close_window), std::vector<fake::call>{fake::close_window(window_id)});
  EXPECT_EQ(fake::log.back(), fake::close_window(window_id));

  // Between the last result of test k and test k+1's marker: exactly one poll, then the
  // present that begins the entry. After test 4: the window closes, no poll.
  for (int64_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE("after test " + std::to_string(k));
    const size_t entry = index_of(fake::print("->"), index_of(fake::locate(2, 6 + k)));
    const size_t last_result = index_of(fake::print("1000 W/s"), entry);
    ASSERT_LT(last_result, fake::log.size());
    const size_t end = std::min(fake::log.size(), last_result + 5);
    const std::vector<fake::call> after(fake::log.begin() + last_result + 1,
                                        fake::log.begin() + end);
    if (k < 4) {
      EXPECT_EQ(after, (std::vector<fake::call>{fake::poll(0), fake::stop_drawing(),
                                                fake::set_image_view(backbuffer_id),
                                                fake::start_drawing_image(backbuffer_id)}));
      EXPECT_EQ(fake::log[last_result + 5], fake::locate(2, 7 + k));
    } else {
      EXPECT_EQ(after, std::vector<fake::call>{fake::close_window(window_id)});
    }
  }

  // Test 1 draws in the window, the others on the backbuffer: the window is made the target
  // once, in test 1's entry.
  EXPECT_EQ(fake::only(op::start_drawing_window).size(), 1u);

  // The curve carries on across the tests: each line starts where the one before ended, and
  // test 2 begins at the x where test 1 stopped.
  const auto lines = fake::only(op::draw_line);
  ASSERT_EQ(lines.size(), 40000u);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].b != lines[i - 1].d) {
      ADD_FAILURE() << "line " << i << " starts at y " << lines[i].b << ", the one before ended at "
                    << lines[i - 1].d;
      break;
    }
  }
  EXPECT_EQ(lines[10000].a, lines[9999].c);
  EXPECT_NE(lines[10000].a, -1);
}

}  // namespace
