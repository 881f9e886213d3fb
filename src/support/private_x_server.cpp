#include "private_x_server.h"

#include "now_ms.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

private_x_server::private_x_server(int width, int height, int depth,
                                   const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  std::string fd_text = std::to_string(fds[1]);
  // -noreset: when the last client leaves, the server would reset and turn away whoever
  // connects next.
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with whoever started it, even when that is killed outright and never
    // gets to stop it: a server left behind would hold its display number and memory.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  int64_t deadline = now_ms() + 30000;
  for (;;) {
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    struct pollfd p {fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    kill_now();
    return;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

private_x_server::~private_x_server() { kill_now(); }

void private_x_server::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

