// A console that records every service call console_benchmark makes, in order, and behaves
// like a small screen: the cursor moves only inside it, printed text advances it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct console_call {
  std::string what;  // std_output, read_cursor, set_cursor, cursor_info, attribute, sleep,
                     // printf, mode, wait_key, clock
  long long a = 0;
  long long b = 0;
  std::string text;  // printf: the text; others: empty
  int col = 0;       // printf: where the text landed, and in which attribute
  int row = 0;
  int attribute = 0;
  std::thread::id thread;

  std::string str() const;  // e.g. "set_cursor 10 3", "printf 'ok'"
};

struct fake_console {
  std::mutex lock;
  std::vector<console_call> calls;
  int cols = 80, rows = 24;
  int col = 0, row = 0;
  int attribute = 7;
  uint32_t cursor_size = 25;
  bool cursor_visible = true;
  std::vector<int64_t> clock_values;  // handed out one by one; the last one repeats
  size_t clock_next = 0;
  int wait_key_status = 0;
  // Runs inside console_read_cursor, outside the lock (lets a test hold a call in progress).
  std::function<void()> on_read_cursor;
  // Runs inside console_sleep, outside the lock.
  std::function<void()> on_sleep;

  void reset();
  std::vector<console_call> take();  // the calls so far, emptied
};

extern fake_console fake;
