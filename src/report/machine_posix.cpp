// The machine's facts on Linux (see system.h), one function each: from /proc, /sys, uname,
// systemd-detect-virt, git and Xlib. The runs' own business is in system_posix.cpp.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "system.h"

namespace report::system {

namespace {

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
  // The commit comes with the program file's build mark (describe_program_file).
  file.build_type = REPORT_BUILD_TYPE;
  file.compiler = REPORT_COMPILER;
  file.compiler_flags = REPORT_COMPILER_FLAGS;
  file.sanitizers = bool(REPORT_SANITIZE);
}

}  // namespace report::system
