// What a Windows machine's own readings mean; see machine_signs.h.
#include "machine_signs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "text.h"

namespace report {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool has(const std::string& text, const char* part) {
  return lower(text).find(part) != std::string::npos;
}

// Names that only a virtual machine's host puts into the firmware it gives its guest, in lower
// case. Physical machines of the same makers (a Surface by "Microsoft Corporation", an EC2
// ".metal" instance) do not carry them.
const char* const virtual_makers[] = {"vmware", "innotek", "qemu", "xen", "parallels",
                                      "bochs", "bhyve", "red hat", "nutanix", "openstack",
                                      "google", "amazon ec2", "digitalocean"};
const char* const virtual_products[] = {"virtual machine", "virtualbox", "vmware", "kvm",
                                        "hvm domu", "bochs", "bhyve", "openstack nova",
                                        "google compute engine"};

bool firmware_is_virtual(const firmware_system& f) {
  if (has(f.product, ".metal")) return false;  // a whole physical machine of a cloud
  for (const char* m : virtual_makers)
    if (has(f.maker, m)) return true;
  for (const char* p : virtual_products)
    if (has(f.product, p)) return true;
  return false;
}

const char microsoft_hypervisor[] = "Microsoft Hv";

const char high_performance[] = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const char ultimate_performance[] = "e9a42b02-d5df-448d-aa00-03f14749eb61";
const char balanced[] = "381b4222-f694-41f0-9685-ff5bb260df2e";

bool keeps_clock_up(const std::string& plan) {
  return plan == high_performance || plan == ultimate_performance;
}

}  // namespace

firmware_system firmware_system_of(const std::string& raw) {
  firmware_system f;
  if (raw.size() < 8) return f;
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(raw[at]); };
  const uint32_t length = uint32_t(byte(4)) | uint32_t(byte(5)) << 8 | uint32_t(byte(6)) << 16 |
                          uint32_t(byte(7)) << 24;
  const size_t end = std::min(raw.size(), size_t(8) + length);
  for (size_t at = 8; at + 4 <= end;) {
    const unsigned type = byte(at), formatted = byte(at + 1);
    if (formatted < 4 || at + formatted > end) break;
    // The structure's strings follow its formatted part, each ended by a zero, all by two.
    std::vector<std::string> strings;
    size_t s = at + formatted;
    while (s < end && byte(s) != 0) {
      const size_t zero = raw.find('\0', s);
      if (zero == std::string::npos || zero >= end) return f;
      strings.push_back(raw.substr(s, zero - s));
      s = zero + 1;
    }
    if (s == at + formatted) ++s;  // no strings: two zeros straight away
    if (s >= end) break;
    ++s;
    if (type == 1 && formatted >= 6) {
      // Strings are numbered from 1; 0 means "none".
      const auto string_at = [&](unsigned index) {
        return index >= 1 && index <= strings.size() ? trimmed(strings[index - 1]) : "";
      };
      f.maker = string_at(byte(at + 4));
      f.product = string_at(byte(at + 5));
      return f;
    }
    if (type == 127) break;  // the table's end
    at = s;
  }
  return f;
}

std::string virtual_machine_from(const hypervisor_report& h, const firmware_system& firmware) {
  std::string guest;
  if (h.present && !h.vendor.empty()) {
    // Only Microsoft's hypervisor runs a Windows that owns the machine; under any other,
    // Windows is a guest.
    if (h.vendor != microsoft_hypervisor)
      guest = h.vendor;
    else if (!h.root_partition)
      guest = h.vendor + " guest partition";
  }
  const bool virtual_firmware = firmware_is_virtual(firmware);
  if (guest.empty() && !virtual_firmware) return "none";
  std::string made_by = trimmed(firmware.maker + " " + firmware.product);
  if (!virtual_firmware || made_by.empty()) return guest;
  return guest.empty() ? "firmware " + made_by : guest + ", firmware " + made_by;
}

std::string power_mode_name(const std::string& overlay) {
  if (overlay == "ded574b5-45a0-4f42-8737-46345c09c238") return best_performance_mode;
  if (overlay == "3af9b8d9-7c97-431d-ad78-34a8bfea439f") return "Better performance";
  if (overlay == "00000000-0000-0000-0000-000000000000" || overlay == balanced) return "Balanced";
  if (overlay == "961cc777-2547-4f9d-8174-7d86181b8a7a") return "Best power efficiency";
  return "";
}

power_state power_state_from(const power_reading& r) {
  power_state s;
  s.plan_fast = keeps_clock_up(r.plan_guid);
  s.fast_plan_known = r.plans_known || s.plan_fast;
  bool balanced_installed = r.plan_guid == balanced;
  for (const power_reading::plan& p : r.plans) {
    if (keeps_clock_up(p.guid) && s.fast_plan.empty()) s.fast_plan = p.name.empty() ? p.guid : p.name;
    if (p.guid == balanced) balanced_installed = true;
  }
  // The power mode works over the Balanced plan only; Settings offers none under another.
  if (r.overlay_known && r.plan_guid == balanced) s.mode = power_mode_name(r.overlay_guid);
  s.best_performance_mode_offered = r.overlay_known && balanced_installed;
  return s;
}

double busy_cores(const processor_sample& from, const processor_sample& to) {
  if (to.wall <= from.wall || to.total <= from.total) return -1;
  return double(to.busy - from.busy) / double(to.wall - from.wall);
}

}  // namespace report
