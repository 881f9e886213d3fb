// The machine's facts on Windows (see system.h), one function each: from the registry, the
// processor, the power, firmware and display calls, and Wine's own export. The runs' own
// business is in system_win32.cpp; the facts its tests read are in machine_win32.h.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cpuid.h>
#include <powrprof.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "machine_win32.h"
#include "platform/win32/wide_text.h"
#include "system.h"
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

std::string wine_version() {
  using get_version = const char*(__cdecl*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = reinterpret_cast<get_version>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  const char* v = get ? get() : nullptr;
  return v ? v : "";
}

// What machine_win32.h offers the tests, and system_facts below puts into the environment.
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

namespace {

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
  // The programs beside the report came from its build; the commit comes with the program
  // file's build mark (describe_program_file).
  file.build_type = REPORT_BUILD_TYPE;
  file.compiler = REPORT_COMPILER;
  file.compiler_flags = REPORT_COMPILER_FLAGS;
  file.sanitizers = bool(REPORT_SANITIZE);
}

}  // namespace system
}  // namespace report
