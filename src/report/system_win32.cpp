// The report's system on Windows (see system.h): the command line as UTF-16, the console
// written in UTF-16 with the progress line redrawn through the console's calls, a console
// control handler for Ctrl+C and closing the console, processor times, the programs beside
// the report's own executable, the end of a program run in its own console, and the machine's
// facts from the registry, the processor, the power and display calls. There is no PNG
// rasteriser here. The facts its tests read are in system_win32.h.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cpuid.h>
#include <fcntl.h>
#include <io.h>
#include <powrprof.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "executable_folder.h"
#include "file_names.h"
#include "program_session.h"
#include "run.h"
#include "support/win32/wide_text.h"
#include "system.h"
#include "system_win32.h"
#include "text.h"

namespace report {

// The machine's readings, one call each; the rules that decide on them are in machine_signs.h.
namespace {

std::string registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[512];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "";
  return utf8(value);
}

uint64_t ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

void windows_kernel_version(std::string* version, unsigned* build) {
  // GetVersionEx answers what the program's manifest claims to know; the kernel tells the truth.
  using rtl_get_version = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto get = reinterpret_cast<rtl_get_version>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!get || get(&info) != 0) {
    *version = "";
    *build = 0;
    return;
  }
  *version = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
             "." + std::to_string(info.dwBuildNumber);
  *build = info.dwBuildNumber;
}

std::string windows_product() {
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  std::string product = registry_text(HKEY_LOCAL_MACHINE, key, L"ProductName");
  if (product.empty()) return "";
  std::string version;
  unsigned build = 0;
  windows_kernel_version(&version, &build);
  // Windows 11 still calls itself "Windows 10" there; its builds start at 22000.
  if (build >= 22000 && product.compare(0, 10, "Windows 10") == 0) product.replace(8, 2, "11");
  std::string release = registry_text(HKEY_LOCAL_MACHINE, key, L"DisplayVersion");
  if (release.empty()) release = registry_text(HKEY_LOCAL_MACHINE, key, L"ReleaseId");
  return release.empty() ? product : product + " " + release;
}

std::string windows_cpu_model() {
  const std::string named = trimmed(registry_text(
      HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
      L"ProcessorNameString"));
  if (!named.empty()) return named;
  unsigned regs[12];
  if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return "";
  for (unsigned i = 0; i < 3; ++i)
    __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
  char text[49] = {};
  std::memcpy(text, regs, 48);
  return trimmed(text);
}

void core_counts(int* logical, int* physical) {
  *logical = int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  *physical = 0;
  DWORD size = 0;
  GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
  std::vector<char> buffer(size);
  auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
  if (size == 0 || !GetLogicalProcessorInformationEx(RelationProcessorCore, first, &size)) return;
  for (DWORD at = 0; at < size;) {
    auto* entry = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + at);
    if (entry->Relationship == RelationProcessorCore) ++*physical;
    if (entry->Size == 0) break;
    at += entry->Size;
  }
}

std::string guid_text(const GUID& g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string plan_name(const GUID& plan) {
  wchar_t friendly[256];
  DWORD size = sizeof friendly;
  if (PowerReadFriendlyName(nullptr, &plan, nullptr, nullptr,
                            reinterpret_cast<UCHAR*>(friendly), &size) != ERROR_SUCCESS)
    return "";
  return utf8(friendly);
}

// Windows 10 1709 and later keep the power mode ("power slider") as an overlay over the
// Balanced plan; the call is not in every powrprof.dll, so it is looked up at run time.
bool effective_overlay(GUID* overlay) {
  using get_overlay = DWORD(WINAPI*)(GUID*);
  HMODULE powrprof = GetModuleHandleW(L"powrprof.dll");
  if (!powrprof) powrprof = LoadLibraryW(L"powrprof.dll");
  auto get = powrprof ? reinterpret_cast<get_overlay>(reinterpret_cast<void*>(
                            GetProcAddress(powrprof, "PowerGetEffectiveOverlayScheme")))
                      : nullptr;
  return get && get(overlay) == ERROR_SUCCESS;
}

power_reading read_power() {
  power_reading r;
  GUID* active = nullptr;
  if (PowerGetActiveScheme(nullptr, &active) == ERROR_SUCCESS && active) {
    r.plan_guid = guid_text(*active);
    r.plans.push_back({r.plan_guid, plan_name(*active)});
    LocalFree(active);
  }
  for (ULONG i = 0;; ++i) {
    GUID plan;
    DWORD size = sizeof plan;
    if (PowerEnumerate(nullptr, nullptr, nullptr, ACCESS_SCHEME, i,
                       reinterpret_cast<UCHAR*>(&plan), &size) != ERROR_SUCCESS)
      break;
    r.plans.push_back({guid_text(plan), plan_name(plan)});
    r.plans_known = true;
  }
  GUID overlay;
  r.overlay_known = effective_overlay(&overlay);
  if (r.overlay_known) r.overlay_guid = guid_text(overlay);
  return r;
}

hypervisor_report read_hypervisor() {
  hypervisor_report h;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 31))) return h;
  h.present = true;
  // The hypervisor's leaves; its name is twelve letters in ebx, ecx, edx.
  __cpuid(0x40000000, a, b, c, d);
  const unsigned highest = a;
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &c, 4);
  std::memcpy(vendor + 8, &d, 4);
  h.vendor = trimmed(vendor);
  if (h.vendor == "Microsoft Hv" && highest >= 0x40000003) {
    // The partition's privileges: only the root partition may create partitions.
    __cpuid(0x40000003, a, b, c, d);
    h.root_partition = (b & 1u) != 0;
  }
  return h;
}

firmware_system read_firmware() {
  const DWORD rsmb = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
  const UINT size = GetSystemFirmwareTable(rsmb, 0, nullptr, 0);
  firmware_system f;
  if (size > 0) {
    std::string raw(size, '\0');
    if (GetSystemFirmwareTable(rsmb, 0, &raw[0], size) == size) f = firmware_system_of(raw);
  }
  // Windows copies the same names into the registry at start-up.
  const wchar_t* bios = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
  if (f.maker.empty()) f.maker = trimmed(registry_text(HKEY_LOCAL_MACHINE, bios, L"SystemManufacturer"));
  if (f.product.empty())
    f.product = trimmed(registry_text(HKEY_LOCAL_MACHINE, bios, L"SystemProductName"));
  return f;
}

std::string virtual_machine() { return virtual_machine_from(read_hypervisor(), read_firmware()); }

std::string wine_version() {
  using get_version = const char*(__cdecl*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = reinterpret_cast<get_version>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  const char* v = get ? get() : nullptr;
  return v ? v : "";
}

void display(int* width, int* height, int* dpi, double* scaling) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  *width = *height = *dpi = 0;
  *scaling = 0;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return;
  *width = int(mode.dmPelsWidth);
  *height = int(mode.dmPelsHeight);
  // A program that is not DPI-aware is told a scaled-down screen and 96 dots per inch; the
  // device's own pixels against that size give the scaling then.
  const int logical = GetSystemMetrics(SM_CXSCREEN);
  double by_size = logical > 0 ? double(*width) / logical : 0;
  using get_dpi_for_system = UINT(WINAPI*)();
  auto system_dpi = reinterpret_cast<get_dpi_for_system>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  int reported = 0;
  if (system_dpi) {
    reported = int(system_dpi());
  } else if (HDC screen = GetDC(nullptr)) {
    reported = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  *scaling = std::max(by_size, reported / 96.0);
  // Steps of 25 %: the ratio of two whole pixel counts is rarely exact.
  *scaling = double(int(*scaling * 4 + 0.5)) / 4;
  *dpi = int(*scaling * 96 + 0.5);
}

}  // namespace

// What system_win32.h offers the tests, and system_facts below puts into the environment.
windows_facts windows_machine() {
  windows_facts f;
  f.windows = windows_product();
  windows_kernel_version(&f.windows_version, &f.windows_build);
  f.cpu_model = windows_cpu_model();
  core_counts(&f.logical_cores, &f.physical_cores);
  const power_reading power = read_power();
  const power_state state = power_state_from(power);
  f.power_plan_guid = power.plan_guid;
  f.power_plan = power.plan_guid.empty() || power.plans.empty() ? "" : power.plans[0].name;
  f.power_plan_fast = state.plan_fast;
  f.power_mode = state.mode;
  f.fast_power_plan = state.fast_plan;
  f.fast_power_plan_known = state.fast_plan_known;
  f.best_performance_mode_offered = state.best_performance_mode_offered;
  f.virtual_machine = virtual_machine();
  f.wine_version = wine_version();
  display(&f.display_width, &f.display_height, &f.display_dpi, &f.display_scaling);
  return f;
}

double own_processor_seconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return double(ticks(kernel) + ticks(user)) / 1e7;
}

processor_sample sample_processors() {
  processor_sample s;
  FILETIME idle, kernel, user, now;
  if (!GetSystemTimes(&idle, &kernel, &user)) return s;
  GetSystemTimeAsFileTime(&now);
  // Kernel time includes the idle time.
  s.total = ticks(kernel) + ticks(user);
  s.busy = s.total - ticks(idle);
  s.wall = ticks(now);
  return s;
}

namespace system {

volatile std::sig_atomic_t stop_request = 0;

namespace {

// The event of the console control handler plus one, so that Ctrl+C (event 0) is non-zero.
HANDLE stopped_event = nullptr;

BOOL WINAPI on_control(DWORD event) {
  if (stop_request == 0) stop_request = std::sig_atomic_t(event + 1);
  // Closing the console, logging off or shutting down ends the process when this returns:
  // wait until the finished runs are written (the system allows about 5 s).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(stopped_event, 4500);
  return TRUE;
}

// The processor time of the programs run so far, added after each run: Windows keeps no
// account of a process's ended children.
std::atomic<double> programs_seconds{0};

// The console that standard output and standard error showed on, when either did; the
// report's text reaches it through a pipe and console_writer.
HANDLE console_screen = INVALID_HANDLE_VALUE;
HANDLE from_runtime = nullptr;  // the pipe's read end
HANDLE writer_thread = nullptr;
bool stdout_piped = false, stderr_piped = false;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The bytes of an incomplete UTF-8 sequence at the end of text (0 when it ends whole).
size_t incomplete_tail(const std::string& text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

void write_console(const std::string& text) {
  const std::wstring w = wide(text);
  DWORD n = 0;
  if (!w.empty()) WriteConsoleW(console_screen, w.data(), DWORD(w.size()), &n, nullptr);
}

// "\033[K": the rest of the cursor's line becomes blank, the cursor stays.
void erase_to_line_end() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_screen, &info)) return;
  const DWORD cells = DWORD(info.dwSize.X - info.dwCursorPosition.X);
  DWORD n = 0;
  FillConsoleOutputCharacterW(console_screen, L' ', cells, info.dwCursorPosition, &n);
  FillConsoleOutputAttribute(console_screen, info.wAttributes, cells, info.dwCursorPosition, &n);
}

// Shows what text holds up to the first incomplete UTF-8 or escape sequence, and returns how
// many bytes it took. A control sequence ("\033[" ... final letter) is done by the console's
// own calls where it is the erase-line, and left out otherwise: never shown as text.
size_t show(const std::string& text, bool at_end) {
  size_t done = 0;
  for (;;) {
    const size_t escape = text.find('\033', done);
    std::string plain =
        text.substr(done, escape == std::string::npos ? std::string::npos : escape - done);
    if (escape == std::string::npos) {
      const size_t keep = at_end ? 0 : incomplete_tail(plain);
      plain.resize(plain.size() - keep);
      write_console(plain);
      return done + plain.size();
    }
    write_console(plain);
    done = escape;
    size_t end = escape + 1;
    if (end >= text.size()) return at_end ? text.size() : done;
    if (text[end] == '[') {
      ++end;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
             static_cast<unsigned char>(text[end]) <= 0x3F)
        ++end;
      if (end >= text.size()) return at_end ? text.size() : done;  // the rest is still coming
      if (text[end] == 'K' && end == escape + 2) erase_to_line_end();
    }
    done = end + 1;
  }
}

// The C runtime writes standard output and standard error in bytes, and shows them on a
// console in its own locale's code page (the UCRT's and Wine's msvcrt turn "ä" into "Ã¤",
// whatever the console's code page is). So the bytes go through a pipe to this thread, which
// writes them as UTF-16; the console's code page and modes are not touched.
DWORD WINAPI console_writer(void*) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from_runtime, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    pending.erase(0, show(pending, false));
  }
  show(pending, true);
  return 0;
}

// At exit: everything written reaches the console before the process ends.
void finish_console_writer() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (stdout_piped) _close(1);
  if (stderr_piped) _close(2);
  WaitForSingleObject(writer_thread, 5000);
}

// The machine's work is sampled over this long before the first run.
constexpr int busy_sample_ms = 1000;
processor_sample runs_began;

// The step a clock advances in, as seen here: the mean of a few steps (a tick count of
// 15.625 ms shows steps of 15 and 16). A gap where this thread was kept off the processor
// spans several steps and is left out. Unknown when the clock does not step within half a
// second.
template <typename Clock>
std::optional<double> seen_step_ms(Clock now_ms) {
  constexpr size_t steps = 8;
  const ULONGLONG give_up = GetTickCount64() + 500;
  std::vector<int64_t> seen;
  int64_t last = now_ms();
  while (seen.size() < steps && GetTickCount64() < give_up) {
    const int64_t t = now_ms();
    if (t == last) continue;
    seen.push_back(t - last);
    last = t;
  }
  if (seen.empty()) return std::nullopt;
  const int64_t smallest = *std::min_element(seen.begin(), seen.end());
  double sum = 0;
  int n = 0;
  for (const int64_t d : seen)
    if (d * 2 < smallest * 3) {
      sum += double(d);
      ++n;
    }
  return rounded(sum / n, 1000);
}

}  // namespace

// Stops.

void catch_stops() {
  stopped_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);
}

std::string stop_cause(int request) {
  switch (request - 1) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "closing the console";
    case CTRL_LOGOFF_EVENT: return "logging off";
    case CTRL_SHUTDOWN_EVENT: return "shutting down";
  }
  return "console event " + std::to_string(request - 1);
}

int end_stopped(int request) {
  if (stopped_event) SetEvent(stopped_event);
  // What a console program ended by Ctrl+C or Ctrl+Break gives back on Windows.
  (void)request;
  return int(STATUS_CONTROL_C_EXIT);
}

// A program in its own console is ended at once with everything it started (its job); Windows
// has no polite request a console program must heed. Its processor time, and the screen
// reader's, are noted after each run: Windows keeps no account of ended children. Each run's
// own peak memory and processor time come from its job and process.

void end_program(program_session& session) { session.signal(SIGTERM); }

std::string start_failure(const program_session& session, int error_number) {
  const std::string why = session.start_error();
  return why.empty() && error_number != 0 ? std::strerror(error_number) : why;
}

void run_finished(const program_session& session) {
  programs_seconds = programs_seconds + session.program_processor_seconds();
}

// From the program's job (processor time) and process (peak working set). Wine keeps no
// processor time for another process: there the figure is absent, not 0.
void take_usage(const program_session& session, run_record& rec) {
  // Under Wine the job keeps no account and another process's times are a few ticks of its
  // start (50 ms for a run of seconds): not the program's work.
  static const bool wine = !wine_version().empty();
  const double cpu = session.program_processor_seconds();
  if (wine)
    rec.usage_absent["processor_time"] = "Wine keeps no processor time for another process";
  else if (cpu > 0)
    rec.usage["processor_time"] = int64_t(cpu * 1000 + 0.5);
  else
    rec.usage_absent["processor_time"] = "the system kept no processor time for the program";
  const double peak = session.program_peak_memory_bytes();
  if (peak > 0)
    rec.usage["peak_memory"] = int64_t(peak / 1000 + 0.5);
  else
    rec.usage_absent["peak_memory"] = wine ? "Wine gave no peak working set for another process"
                                           : "the system gave no peak working set for the program";
}

double own_processor_seconds() { return report::own_processor_seconds(); }
double programs_processor_seconds() { return programs_seconds; }

std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide_args == nullptr) return args;
  for (int k = 1; k < n; ++k) args.push_back(utf8(wide_args[k]));
  LocalFree(wide_args);
  return args;
}

void prepare_terminal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  const bool out_console = is_console(out), err_console = is_console(err);
  if (!out_console && !err_console) return;
  HANDLE to_console = nullptr;
  if (!CreatePipe(&from_runtime, &to_console, nullptr, 1 << 16)) return;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(to_console), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(to_console);
    CloseHandle(from_runtime);
    return;
  }
  // The runtime closes the handles of the descriptors it replaces: the writer and the
  // standard handles keep copies of their own.
  HANDLE self = GetCurrentProcess();
  DuplicateHandle(self, err_console ? err : out, self, &console_screen, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  if (out_console) DuplicateHandle(self, out, self, &out, 0, TRUE, DUPLICATE_SAME_ACCESS);
  if (err_console) DuplicateHandle(self, err, self, &err, 0, TRUE, DUPLICATE_SAME_ACCESS);
  writer_thread = CreateThread(nullptr, 0, console_writer, nullptr, 0, nullptr);
  if (writer_thread == nullptr) {
    _close(fd);
    CloseHandle(from_runtime);
    console_screen = INVALID_HANDLE_VALUE;
    return;
  }
  // The runtime's descriptors write into the pipe from now on; the standard handles stay the
  // console's, so that what the report starts gets the console, and none of it inherits the
  // pipe (the writer would then wait for its end).
  for (const auto& [fd_of, console, handle_of, piped] :
       {std::tuple{1, out_console, STD_OUTPUT_HANDLE, &stdout_piped},
        std::tuple{2, err_console, STD_ERROR_HANDLE, &stderr_piped}}) {
    if (!console) continue;
    std::fflush(fd_of == 1 ? stdout : stderr);
    if (_dup2(fd, fd_of) != 0) continue;
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd_of)), HANDLE_FLAG_INHERIT, 0);
    SetStdHandle(handle_of, fd_of == 1 ? out : err);
    *piped = true;
  }
  _close(fd);
  std::atexit(finish_console_writer);
}

bool stderr_is_terminal() { return stderr_piped; }

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_screen, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string utc_time(std::time_t t, const char* format) {
  std::tm utc{};
  gmtime_s(&utc, &t);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &utc);
  return buf;
}

std::unique_ptr<display_lease> private_display(bool) { return nullptr; }

std::string default_program(const std::string& program, const std::string&) {
  return utf8(executable_folder()) + program + ".exe";
}

std::string default_results_dir(const std::string&) { return utf8(executable_folder()) + "results"; }

std::string png_refusal() {
  return "a PNG chart needs rsvg-convert, which the Windows report does not have; name a .svg "
         "file (a browser shows it, and prints or saves it as an image)";
}

// There is no rsvg-convert to rasterise the SVG, and the report refuses a .png before its
// runs; this says the same should a PNG be asked for anyway.
std::string write_png_from_svg(const std::string&, const std::string&) { return png_refusal(); }

std::FILE* open_file(const std::string& utf8_name, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file_path(utf8_name).c_str(), wide_mode.c_str());
}

// The machine's facts: one function per fact as on Linux; the facts only Linux has (frequency
// governor, kernel, distribution, clock source, load average, X server) stay unknown, and null
// in the file.

std::string host_name() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "";
  return utf8(name, int(size));
}

std::optional<std::string> cpu_model() {
  const std::string m = windows_cpu_model();
  if (m.empty()) return std::nullopt;
  return m;
}

std::optional<int64_t> core_count() {
  int logical = 0, physical = 0;
  core_counts(&logical, &physical);
  if (logical <= 0) return std::nullopt;
  return logical;
}

std::optional<std::string> frequency_governor() { return std::nullopt; }
std::optional<std::string> kernel() { return std::nullopt; }
std::optional<std::string> distribution() { return std::nullopt; }
std::optional<std::string> clock_source() { return std::nullopt; }
std::optional<load_average> current_load() { return std::nullopt; }
std::optional<x_server_facts> describe_x_server(bool) { return std::nullopt; }

void virtualisation(environment& env) {
  env.vm = virtual_machine();
  env.container = "none";  // not looked for on Windows
}

void system_facts(environment& env) {
  const windows_facts f = windows_machine();
  if (!f.windows.empty()) env.windows = f.windows;
  if (!f.windows_version.empty()) {
    env.windows_version = f.windows_version;
    env.windows_build = f.windows_build;
  }
  if (f.physical_cores > 0) env.physical_cores = f.physical_cores;
  if (!f.power_plan_guid.empty()) {
    env.power_plan = f.power_plan.empty() ? f.power_plan_guid : f.power_plan;
    env.power_plan_high_performance = f.power_plan_fast;
    if (!f.power_mode.empty()) env.power_mode = f.power_mode;
    if (f.fast_power_plan_known) env.fast_power_plan = f.fast_power_plan;
    env.best_performance_mode_offered = f.best_performance_mode_offered;
  }
  env.under_wine = !f.wine_version.empty();
  if (!f.wine_version.empty()) env.wine_version = f.wine_version;
  if (f.display_width > 0)
    env.display = display_facts{f.display_width, f.display_height, f.display_dpi,
                                f.display_scaling};
  // Nothing else should run when the runs begin.
  const processor_sample before = sample_processors();
  Sleep(busy_sample_ms);
  runs_began = sample_processors();
  const double busy = busy_cores(before, runs_began);
  if (busy >= 0) env.busy_cores_start = rounded(busy, 100);
}

void facts_at_end(environment& env) {
  const processor_sample now = sample_processors();
  const double machine = busy_cores(runs_began, now);
  if (machine < 0 || now.wall <= runs_began.wall) return;
  // The report's and its programs' own work is taken out: what is left is other programs'.
  const double seconds = double(now.wall - runs_began.wall) / 1e7;
  const double own =
      env.report_processor_seconds.value_or(0) + env.programs_processor_seconds.value_or(0);
  env.other_work_cores = rounded(std::max(0.0, machine - own / seconds), 100);
}

void describe_clock(program_file& file) {
  // console_benchmark times with the C runtime's clock(), which on Windows counts the time
  // since the process started; drawing_benchmark with the system's tick count. The report
  // uses the same runtime and system, so their steps are seen here.
  if (file.program == "console_benchmark") {
    file.clock = clock_since_process_start;
    file.clock_step_ms = seen_step_ms(
        [] { return int64_t(std::clock()) * 1000 / CLOCKS_PER_SEC; });
  } else if (file.program == "drawing_benchmark") {
    file.clock = clock_since_system_start;
    file.clock_step_ms = seen_step_ms([] { return int64_t(GetTickCount64()); });
  }
}

void describe_own_build(program_file& file) {
  // The programs beside the report came from its build; the commit is not known on Windows,
  // where the build's source tree is not at hand.
  file.build_type = REPORT_BUILD_TYPE;
  file.compiler = REPORT_COMPILER;
  file.compiler_flags = REPORT_COMPILER_FLAGS;
  file.sanitizers = bool(REPORT_SANITIZE);
}

}  // namespace system
}  // namespace report
