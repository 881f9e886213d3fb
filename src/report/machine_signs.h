// What a Windows machine's own readings mean for the report's warnings, apart from the calls
// that take them (machine_win32.cpp), so that the rules can be tried with any machine's
// readings: the firmware's description of the system, the hypervisor's report about this
// Windows, the power plans, Windows' power mode and the machine's work between two samples.
// Portable: plain values in, plain values out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// The system's maker and product as the firmware names them (its SMBIOS table, type 1).
struct firmware_system {
  std::string maker, product;  // "" unknown
};

// The table as GetSystemFirmwareTable('RSMB') hands it over: an 8-byte header (the last 4
// bytes the length of what follows), then the structures. Empty names where the table is cut
// short, malformed or has no system structure.
firmware_system firmware_system_of(const std::string& raw_table);

// What the processor and the hypervisor say about the Windows that runs on them.
struct hypervisor_report {
  bool present = false;         // the processor's hypervisor-present bit
  std::string vendor;           // the hypervisor's name: "Microsoft Hv", "KVMKVMKVM", "" none
  // Microsoft's hypervisor only: this Windows is the root partition, the one that owns the
  // machine (core isolation, Hyper-V or WSL 2 on a physical machine), not a guest.
  bool root_partition = false;
};

// "none", or what shows that Windows runs in a virtual machine: a hypervisor that holds it as
// a guest, or firmware that a virtual machine's host made. The hypervisor-present bit alone
// says nothing: Microsoft's hypervisor sets it for the machine's own Windows as well.
std::string virtual_machine_from(const hypervisor_report& hypervisor,
                                 const firmware_system& firmware);

// The power plans and the power mode as Windows reports them.
struct power_reading {
  std::string plan_guid;  // the active plan, lower case, "" unknown
  struct plan {
    std::string guid, name;
  };
  std::vector<plan> plans;   // every installed plan
  bool plans_known = false;  // the system listed them
  bool overlay_known = false;  // the system answered for the power mode (Windows 10 1709 on)
  std::string overlay_guid;    // the power mode in effect, lower case
};

struct power_state {
  bool plan_fast = false;      // the active plan keeps the processor's clock up
  std::string mode;            // "Best performance", "Balanced", ...; "" none or unknown
  std::string fast_plan;       // an installed plan that keeps the clock up, by its name; ""
  bool fast_plan_known = false;  // whether there is one is known (the plans were listed)
  bool best_performance_mode_offered = false;  // the power mode can be set to it here
};

power_state power_state_from(const power_reading& reading);

// The power mode's name for its identifier, as Settings shows it; "" for one it does not know.
std::string power_mode_name(const std::string& overlay_guid);

constexpr const char* best_performance_mode = "Best performance";

// How many processors' worth of work the whole machine did between two samples of its
// processor times; negative when the samples span no time.
struct processor_sample {
  uint64_t busy = 0, total = 0;  // in 100 ns, summed over all processors
  uint64_t wall = 0;             // in 100 ns
};
double busy_cores(const processor_sample& from, const processor_sample& to);

}  // namespace report
