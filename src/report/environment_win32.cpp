// The Windows machine the figures came from; see environment_win32.h.
#include "environment_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <cpuid.h>
#include <powrprof.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "machine_signs.h"
#include "support/win32/wide_text.h"
namespace report {

namespace {

std::string registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[512];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "";
  return utf8(value);
}

std::string trimmed(std::string s) {
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

uint64_t ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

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

namespace {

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

}  // namespace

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

double busy_cores(const processor_sample& from, const processor_sample& to) {
  if (to.wall <= from.wall || to.total <= from.total) return -1;
  return double(to.busy - from.busy) / double(to.wall - from.wall);
}

}  // namespace report
