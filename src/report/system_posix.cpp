// The report's system on Linux (see system.h): signals, getrusage, the terminal's width, a
// private Xvfb for the drawing program when there is no display, the end of a program run in a
// pseudo-terminal, PNG through rsvg-convert, and the machine's facts from /proc, /sys, uname,
// systemd-detect-virt, git and Xlib.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/utsname.h>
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
#include "program_session.h"
#include "run.h"
#include "system.h"

extern char** environ;

namespace report::system {

volatile std::sig_atomic_t stop_request = 0;

namespace {

void on_stop(int sig) { stop_request = sig; }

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

std::optional<std::string> first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

// The value of the first "name : value" line of a /proc style file.
std::optional<std::string> proc_value(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size(), name) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t b = line.find_first_not_of(" \t", colon + 1);
    return b == std::string::npos ? "" : line.substr(b);
  }
  return std::nullopt;
}

// Standard output of a command, last newline dropped; "" when it fails. The commands are
// this file's own, with no outside text in them.
std::string command_output(const std::string& command) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return status == 0 ? out : "";
}

bool shm_error = false;
int trap_error(Display*, XErrorEvent*) {
  shm_error = true;
  return 0;
}

// Whether a shared memory image can be attached here, as the drawing program tries it: the
// server must have MIT-SHM and share memory with this machine.
bool mit_shm_works(Display* d) {
  if (!XShmQueryExtension(d)) return false;
  XShmSegmentInfo info{};
  info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  if (info.shmid < 0) return false;
  info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (info.shmaddr == reinterpret_cast<char*>(-1)) return false;
  info.readOnly = False;
  shm_error = false;
  XSync(d, False);
  auto old = XSetErrorHandler(trap_error);
  const bool attached = XShmAttach(d, &info);
  XSync(d, False);
  XSetErrorHandler(old);
  const bool ok = attached && !shm_error;
  if (ok) XShmDetach(d, &info);
  XSync(d, False);
  shmdt(info.shmaddr);
  return ok;
}

// A server without a screen of its own (Xvfb, Xvnc) lacks the extensions that the servers
// driving a real screen carry: Xorg has video modes and DRI, Xwayland video modes and DRI3.
bool looks_virtual(Display* d) {
  int n = 0;
  char** names = XListExtensions(d, &n);
  bool screen_server = false, vnc = false;
  for (int k = 0; k < n; ++k) {
    const std::string name = names[k];
    screen_server |= name == "XFree86-VidModeExtension" || name == "DRI2" || name == "DRI3";
    vnc |= name == "VNC-EXTENSION";
  }
  if (names) XFreeExtensionList(names);
  return vnc || !screen_server;
}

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

void take_usage(const program_session& session, run_record& rec) {
  const struct rusage* u = session.resource_usage();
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

bool stderr_is_terminal() { return isatty(2); }

int terminal_columns() {
  winsize ws{};
  return ioctl(2, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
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

std::string default_program(const std::string&, const std::string& built) { return built; }

std::string default_results_dir(const std::string& source_dir) {
  return source_dir + "/results";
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

// The machine's facts.

std::string host_name() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return host;
}

std::optional<std::string> cpu_model() { return proc_value("/proc/cpuinfo", "model name"); }

std::optional<int64_t> core_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
}

std::optional<std::string> frequency_governor() {
  return first_line("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
}

std::optional<std::string> kernel() {
  utsname u{};
  if (uname(&u) != 0) return std::nullopt;
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::optional<std::string> distribution() {
  // os-release uses the shell's quoting: PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
  std::ifstream in("/etc/os-release");
  std::string line;
  const std::string key = "PRETTY_NAME=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::nullopt;
}

void describe_clock(program_file& file) {
  // console_benchmark times with clock(), which glibc reads from the process's processor-time
  // clock; drawing_benchmark reads the coarse monotonic clock, which steps in the kernel's
  // timer ticks.
  clockid_t id;
  if (file.program == "console_benchmark") {
    file.clock = clock_processor_time;
    id = CLOCK_PROCESS_CPUTIME_ID;
  } else if (file.program == "drawing_benchmark") {
    file.clock = clock_since_system_start;
    id = CLOCK_MONOTONIC_COARSE;
  } else {
    return;
  }
  timespec step{};
  if (clock_getres(id, &step) == 0)
    file.clock_step_ms = double(step.tv_sec) * 1e3 + double(step.tv_nsec) / 1e6;
}

std::optional<std::string> clock_source() {
  return first_line("/sys/devices/system/clocksource/clocksource0/current_clocksource");
}

void virtualisation(environment& env) {
  // systemd-detect-virt prints "none" and fails when there is none; a missing tool says
  // nothing, so the processor's hypervisor flag is asked as well.
  std::string vm = command_output("systemd-detect-virt --vm");
  if (vm.empty()) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    bool flagged = false;
    while (std::getline(in, line))
      if (line.compare(0, 5, "flags") == 0 && line.find(" hypervisor") != std::string::npos)
        flagged = true;
    vm = flagged ? "yes (hypervisor flag)" : "none";
  }
  std::string container = command_output("systemd-detect-virt --container");
  env.vm = vm;
  env.container = container.empty() ? "none" : container;
}

std::optional<load_average> current_load() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) != 3) return std::nullopt;
  return load_average{rounded(l[0], 100), rounded(l[1], 100), rounded(l[2], 100)};
}

void system_facts(environment&) {}

void facts_at_end(environment& env) { env.load_end = current_load(); }

std::optional<x_server_facts> describe_x_server(bool private_server) {
  x_server_facts x;
  const char* name = getenv("DISPLAY");
  x.display = name ? name : "";
  x.kind = private_server ? "private Xvfb" : "existing display";
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    x.error = "cannot be opened";
    return x;
  }
  x.vendor = ServerVendor(d);
  x.release = VendorRelease(d);
  const int s = DefaultScreen(d);
  x.screen = std::to_string(DisplayWidth(d, s)) + "x" + std::to_string(DisplayHeight(d, s));
  x.depth = DefaultDepth(d, s);
  x.mit_shm = mit_shm_works(d);
  x.is_virtual = private_server || looks_virtual(d);
  XCloseDisplay(d);
  return x;
}

void describe_own_build(program_file& file) {
  file.build_type = REPORT_BUILD_TYPE;
  file.compiler = REPORT_COMPILER;
  file.compiler_flags = REPORT_COMPILER_FLAGS;
  file.sanitizers = bool(REPORT_SANITIZE);
  // ./run report builds before it runs, so the source tree's commit is the build's; a tree
  // with changes says so.
  const std::string src = REPORT_SOURCE_DIR;
  const std::string commit = command_output("git -C '" + src + "' rev-parse HEAD");
  if (commit.empty()) return;
  file.git_commit = commit;
  file.git_tree_clean =
      command_output("git -C '" + src + "' status --porcelain --untracked-files=no").empty();
}

}  // namespace report::system
