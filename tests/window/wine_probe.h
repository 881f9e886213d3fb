// The Windows window layer under Wine, driven one command at a time: starts window_probe.exe
// (see window_probe.cpp) under scripts/with-wine on a given X display and talks to it over
// pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class wine_probe {
 public:
  // Starts the probe on display (":N"); extra_env are further NAME=VALUE settings; prefix: a
  // Wine prefix other than the one CTest handed the test from the pool (take_wine_pool_prefix).
  explicit wine_probe(const std::string& display, const std::vector<std::string>& extra_env = {},
                      const std::string& prefix = "");
  ~wine_probe();  // quits the probe, or ends it when it does not quit
  bool started() const { return pid_ > 0; }

  // Sends one command and returns the numbers of its answer. An empty answer with failed()
  // set when the probe did not answer within timeout_ms or answered "-".
  std::vector<long long> ask(const std::string& command, int timeout_ms = 60000);
  // The first number of the answer, or -1000 without one.
  long long ask1(const std::string& command, int timeout_ms = 60000);

  // Sends a command without waiting; answer() collects its answer later.
  void send(const std::string& command);
  // Waits at most timeout_ms for an answer line; false when none came.
  bool answer(std::vector<long long>* values, int timeout_ms);

  // Waits for the probe to end; its exit status, or -1 when it did not end within timeout_ms.
  int wait_exit(int timeout_ms);
  bool failed() const { return failed_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
  bool failed_ = false;
};
