/*
 * Runs window_probe.exe under the Wine wrapper as a child process, with its standard input and
 * output on two pipes, and trades command lines and answer lines with it. send writes one line.
 * answer reads the pipe into buffer_ until a line starting with "=" arrives or the deadline
 * passes. ask and ask1 pair the two and set failed_ when no answer comes. The destructor reaps a
 * probe that has already ended; otherwise it sends quit and kills the whole process group after 20
 * s.
 */
#include "wine_probe.h"

#include "now_ms.h"
#include "wine_prefix_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

wine_probe::wine_probe(const std::string& display, const std::vector<std::string>& extra_env,
                       const std::string& prefix) {
  // An empty prefix takes one from the pool.
  const std::string wine_prefix = prefix.empty() ? take_wine_pool_prefix(WINE_POOL) : prefix;
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  // In the child, stdin reads the in pipe and stdout writes the out pipe; all four original ends
  // are closed after dup2.
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // A process group of its own: ending the probe ends Wine's helpers with it.
    setpgid(0, 0);
    setenv("WITH_WINE_DISPLAY", display.c_str(), 1);
    // putenv keeps the pointer it is given, so each setting is duplicated and left to the child.
    for (const std::string& e : extra_env) putenv(strdup(e.c_str()));
    execl(WITH_WINE, WITH_WINE, wine_prefix.c_str(), WINDOW_PROBE,
          static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid_ < 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  to_ = in[1];
  from_ = out[0];
  // A write to a probe that has ended then fails instead of ending the test process; send marks
  // failed_.
  signal(SIGPIPE, SIG_IGN);
}

wine_probe::~wine_probe() {
  if (pid_ <= 0) return;
  // A zero timeout only checks once whether the probe already exited.
  if (wait_exit(0) < 0) {
    send("quit");
    if (wait_exit(20000) < 0) {
      // The negative pid signals the group made by setpgid in the child, so Wine's helpers end
      // too.
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
}

void wine_probe::send(const std::string& command) {
  std::string line = command + "\n";
  if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) failed_ = true;
}

bool wine_probe::answer(std::vector<long long>* values, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (line.empty() || line[0] != '=') continue;  // anything else the program printed
      values->clear();
      std::istringstream words(line.substr(1));
      std::string word;
      while (words >> word) {
        if (word == "-") return false;
        values->push_back(std::strtoll(word.c_str(), nullptr, 10));
      }
      return true;
    }
    long long left = deadline - now_ms();
    if (left < 0) return false;
    struct pollfd p {from_, POLLIN, 0};
    // A timeout or end of file gives false; a partial line stays in buffer_ for the next call.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(from_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::vector<long long> wine_probe::ask(const std::string& command, int timeout_ms) {
  std::vector<long long> values;
  send(command);
  if (!answer(&values, timeout_ms)) {
    failed_ = true;
    values.clear();
  }
  return values;
}

long long wine_probe::ask1(const std::string& command, int timeout_ms) {
  std::vector<long long> values = ask(command, timeout_ms);
  return values.empty() ? -1000 : values[0];
}

int wine_probe::wait_exit(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // A probe killed by SIGKILL (9) gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (r < 0) return -1;
    if (now_ms() >= deadline) return -1;
    usleep(10000);
  }
}
