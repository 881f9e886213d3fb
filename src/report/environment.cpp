// What the figures came from: the machine, the build, the load and the X server.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "report.h"

using nlohmann::json;

namespace report {


namespace {

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The value of the first "name : value" line of a /proc style file.
std::string proc_value(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size(), name) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t b = line.find_first_not_of(" \t", colon + 1);
    return b == std::string::npos ? "" : line.substr(b);
  }
  return "";
}

// Standard output of a command, last newline dropped; "" when it fails.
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

json load_average() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) != 3) return nullptr;
  return json::array({rounded(l[0], 100), rounded(l[1], 100), rounded(l[2], 100)});
}

std::string distribution() {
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
  return "unknown";
}

json virtualisation() {
  json v;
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
  if (container.empty()) container = "none";
  v["vm"] = vm;
  v["container"] = container;
  return v;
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

json x_server(bool private_server) {
  json x;
  const char* name = getenv("DISPLAY");
  x["display"] = name ? name : "";
  x["kind"] = private_server ? "private Xvfb" : "existing display";
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    x["error"] = "cannot be opened";
    return x;
  }
  x["vendor"] = ServerVendor(d);
  x["release"] = VendorRelease(d);
  const int s = DefaultScreen(d);
  x["screen"] = std::to_string(DisplayWidth(d, s)) + "x" + std::to_string(DisplayHeight(d, s));
  x["depth"] = DefaultDepth(d, s);
  x["mit_shm"] = mit_shm_works(d);
  x["virtual"] = private_server || looks_virtual(d);
  XCloseDisplay(d);
  return x;
}

}  // namespace

double rounded(double v, double steps) { return std::round(v * steps) / steps; }

json environment_at_start(bool with_display, bool private_server) {
  json e;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  e["host"] = host;
  e["cpu_model"] = proc_value("/proc/cpuinfo", "model name");
  e["cores"] = sysconf(_SC_NPROCESSORS_ONLN);
  const std::string governor =
      first_line("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  e["frequency_governor"] = governor.empty() ? json(nullptr) : json(governor);
  utsname u{};
  uname(&u);
  e["kernel"] = std::string(u.sysname) + " " + u.release + " " + u.machine;
  e["distribution"] = distribution();
  e["virtualisation"] = virtualisation();
  e["load_average_start"] = load_average();
  e["load_average_end"] = nullptr;
  e["compiler"] = REPORT_COMPILER;
  e["compiler_flags"] = REPORT_COMPILER_FLAGS;
  e["build_type"] = REPORT_BUILD_TYPE;
  e["sanitizers"] = bool(REPORT_SANITIZE);
  const std::string src = REPORT_SOURCE_DIR;
  const std::string commit = command_output("git -C '" + src + "' rev-parse HEAD");
  e["git_commit"] = commit.empty() ? json(nullptr) : json(commit);
  if (commit.empty()) {
    e["git_tree_clean"] = nullptr;
  } else {
    e["git_tree_clean"] =
        command_output("git -C '" + src + "' status --porcelain --untracked-files=no").empty();
  }
  const std::string clock =
      first_line("/sys/devices/system/clocksource/clocksource0/current_clocksource");
  e["clock_source"] = clock.empty() ? json(nullptr) : json(clock);
  e["x_server"] = with_display ? x_server(private_server) : json(nullptr);
  return e;
}

void environment_at_end(json& env) { env["load_average_end"] = load_average(); }

std::vector<std::string> environment_warnings(const json& env) {
  std::vector<std::string> w;
  const std::string type = env.value("build_type", "");
  if (type != "Release")
    w.push_back("the programs were built as " + (type.empty() ? std::string("no build type") : type) +
                ", not Release: the figures are not those of an optimised build");
  if (env.value("sanitizers", false))
    w.push_back("the programs were built with sanitizers: their figures are much slower");
  const auto& gov = env.value("frequency_governor", json(nullptr));
  if (gov.is_string() && gov.get<std::string>() != "performance")
    w.push_back("frequency scaling is not fixed (governor " + gov.get<std::string>() +
                "): the processor's speed may change during a run");
  // A benchmark keeps one core busy itself: at the start nothing else should run, at the end
  // the load of about one is the program's own.
  const auto& start = env.value("load_average_start", json(nullptr));
  const auto& end = env.value("load_average_end", json(nullptr));
  if ((start.is_array() && start[0].get<double>() >= 0.5) ||
      (end.is_array() && end[0].get<double>() >= 1.5)) {
    std::ostringstream m;
    m << "the machine was busy (load average " << (start.is_array() ? start[0].dump() : "-")
      << " at the start, " << (end.is_array() ? end[0].dump() : "-")
      << " at the end): other work took processor time from the runs";
    w.push_back(m.str());
  }
  const json virt = env.value("virtualisation", json::object());
  const std::string vm = virt.value("vm", "none");
  if (vm != "none" && !vm.empty())
    w.push_back("a virtual machine (" + vm + "): the host shares its processors with others");
  const json x = env.value("x_server", json(nullptr));
  if (x.is_object() && x.value("kind", "") == "private Xvfb")
    w.push_back("a virtual X server (a private Xvfb): the drawing figures are not those of a "
                "screen");
  else if (x.is_object() && x.value("virtual", false))
    w.push_back("a virtual X server (no video modes, no DRI: Xvfb, Xvnc or the like): the "
                "drawing figures are not those of a screen");
  return w;
}

}  // namespace report
