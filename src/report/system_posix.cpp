// The report's system on Linux (see system.h): signals, getrusage, the terminal's width, a
// private Xvfb for the drawing program when there is no display, the end of a program run in a
// pseudo-terminal, PNG through rsvg-convert. The machine's facts are in machine_posix.cpp.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "private_x_server.h"
#include "pty_session.h"
#include "run.h"
#include "system.h"

extern char** environ;

namespace report::system {

volatile std::sig_atomic_t stop_request = 0;

namespace {

void on_stop(int sig) { stop_request = sig; }

// The folder of the report's own executable, by the kernel's link to it: the same wherever
// the report was started from, and through any symbolic link to it.
std::string own_folder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || std::size_t(n) >= path.size()) return ".";
  path.resize(std::size_t(n));
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class xvfb_lease : public display_lease {
 public:
  xvfb_lease() : server_(1280, 1024, 24) {}
  bool started() const { return server_.started(); }

 private:
  private_x_server server_;
};

}  // namespace

// Stops.

void catch_stops() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

std::string stop_cause(int request) {
  return "signal " + std::to_string(request) + " (" + strsignal(request) + ")";
}

int end_stopped(int request) {
  // Ended the way the signal would have ended it, so that the shell sees the signal.
  signal(request, SIG_DFL);
  raise(request);
  return 128 + request;
}

// A program in a pseudo-terminal is asked to end with SIGTERM and killed when it does not
// within 5 s. Its processor time reaches the report as that of an ended child (getrusage), so
// nothing is noted after a run; each run's own peak memory and processor time come from
// waiting for it (wait4).

void end_program(program_session& session) {
  session.signal(SIGTERM);
  if (!session.wait_exit(5000)) session.signal(SIGKILL);
}

void run_finished(const program_session&) {}

// The session passes up the errno of the child's failed exec.
std::string start_failure(const program_session&, int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "";
}

// Every session of the report is made by make_program_session: here a pty_session.
void take_usage(const program_session& session, run_record& rec) {
  const struct rusage* u = static_cast<const pty_session&>(session).resource_usage();
  if (!u) {
    for (const char* key : {"peak_memory", "processor_time"})
      rec.usage_absent[key] = "the program had not ended when the report gave it up";
    return;
  }
  // Linux counts ru_maxrss in KiB.
  rec.usage["peak_memory"] = (int64_t(u->ru_maxrss) * 1024 + 500) / 1000;
  const int64_t us = (int64_t(u->ru_utime.tv_sec) + u->ru_stime.tv_sec) * 1000000 +
                     u->ru_utime.tv_usec + u->ru_stime.tv_usec;
  rec.usage["processor_time"] = (us + 500) / 1000;
}

double own_processor_seconds() { return cpu_seconds(RUSAGE_SELF); }
double programs_processor_seconds() { return cpu_seconds(RUSAGE_CHILDREN); }

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal here takes UTF-8 and escape sequences as they are.
void prepare_terminal() {}

void hold_window_at_end() {}

bool stderr_is_terminal() { return isatty(2); }

int terminal_columns() {
  winsize ws{};
  return ioctl(2, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

int stdout_terminal_columns() {
  winsize ws{};
  return isatty(1) && ioctl(1, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

std::string utc_time(std::time_t t, const char* format) {
  tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  strftime(buf, sizeof buf, format, &utc);
  return buf;
}

std::unique_ptr<display_lease> private_display(bool needed) {
  const char* display = getenv("DISPLAY");
  if (!needed || (display != nullptr && *display != '\0')) return nullptr;
  std::fprintf(stderr, "report: no display; starting a private Xvfb\n");
  auto lease = std::make_unique<xvfb_lease>();
  if (!lease->started())
    std::fprintf(stderr, "report: Xvfb could not be started; the drawing runs will fail\n");
  return lease;
}

std::string own_program(const std::string& program) { return own_folder() + "/" + program; }

std::string default_program(const std::string& program) {
  const std::string beside = own_program(program);
  if (access(beside.c_str(), X_OK) == 0) return beside;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry is the current folder, as the shell reads it.
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return beside;
}

const char* where_programs_are() {
  return "With no --console-program or --drawing-program, the report runs the programs beside "
         "it (in its build folder, or /usr/bin when installed), else the first of their name "
         "in PATH. With no output file named, its files go to results/ in the current folder "
         "(in the source tree when it runs from its build folder, as ./run report does).";
}

std::string default_results_dir() {
  // A build folder knows its source tree (CMake's cache names it): the results of ./run report
  // go to the tree's results/, installed or unpacked ones to the current folder's.
  std::ifstream cache(own_folder() + "/CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  std::string line;
  while (std::getline(cache, line))
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size())
      return line.substr(key.size()) + "/results";
  return "results";
}

std::string png_refusal() { return ""; }

// PNG charts: the report's SVG rasterised by rsvg-convert (librsvg2-bin), started without a
// shell so that no file name is read as a command.
std::string write_png_from_svg(const std::string& svg, const std::string& png_path) {
  char svg_path[] = "/tmp/report-chart-XXXXXX.svg";
  const int fd = mkstemps(svg_path, 4);
  if (fd < 0) return "no temporary file for the chart";
  close(fd);
  std::string problem = write_file(svg_path, svg);
  if (!problem.empty()) {
    unlink(svg_path);
    return problem;
  }
  // Twice the SVG's size, sharp on a high-density screen. The converter writes a file of its
  // own beside the chart, renamed over it only when it succeeded: one that fails halfway (a
  // full disk) leaves the previous chart whole.
  problem = write_file_with(png_path, [&](const std::string& where) -> std::string {
    std::vector<std::string> args = {"rsvg-convert", "--format", "png", "--zoom", "2",
                                     "--background-color", "white", "--output", where, svg_path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started == 0) waitpid(pid, &status, 0);
    if (started != 0)
      return "rsvg-convert is not installed (Debian: apt-get install librsvg2-bin); no PNG written";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || access(where.c_str(), R_OK) != 0)
      return "rsvg-convert failed; no chart written to " + png_path;
    return "";
  });
  unlink(svg_path);
  return problem;
}

std::FILE* open_file(const std::string& utf8_name, const char* mode) {
  return std::fopen(utf8_name.c_str(), mode);
}

}  // namespace report::system
