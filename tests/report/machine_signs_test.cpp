// The rules that read a Windows machine's facts, tried with the readings of machines the
// report meets: physical ones with Microsoft's hypervisor under them (core isolation, Hyper-V)
// and real firmware, virtual ones of several hosts, and the power settings of desktops and of
// laptops that offer only the Balanced plan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment_warnings.h"
#include "machine_signs.h"
#include "result_json.h"

namespace {

// A firmware table as Windows hands it over: the 8-byte header, then each structure's
// formatted part followed by its strings.
struct structure {
  // The structure's type number is written as its first byte; 127 closes the table in
  // firmware_table, as a structure with no formatted bytes or strings.
  unsigned char type;
  std::vector<unsigned char> formatted;  // after type, length and handle
  std::vector<std::string> strings;
};

// Serialises each structure as type, length, handle, formatted bytes, then its strings, and puts
// the 8-byte header in front, so firmware_system_of can be fed tables that are whole, cut short or
// malformed.
std::string table_of(const std::vector<structure>& structures) {
  std::string body;
  for (const structure& s : structures) {
    body += char(s.type);
    // The length counts the 4 header bytes plus the formatted part but not the strings: the system
    // structure's {1, 2, 3, 0} gives 8.
    body += char(4 + s.formatted.size());
    body += std::string("\x01\x00", 2);  // handle
    for (unsigned char b : s.formatted) body += char(b);
    for (const std::string& text : s.strings) body += text + '\0';
    // A structure without strings still needs two zero bytes at its end, so it gets one here and
    // one below; with strings, the last string's own zero pairs with the final one.
    if (s.strings.empty()) body += '\0';
    body += '\0';
  }
  // Its last four bytes are filled below with the body's size, lowest byte first.
  std::string header("\x00\x03\x04\x00", 4);
  const uint32_t n = uint32_t(body.size());
  for (int i = 0; i < 4; ++i) header += char((n >> (8 * i)) & 0xff);
  return header + body;
}

// BIOS information first (its vendor in string 1), then the system: maker in string 1,
// product in string 2 (the bytes after them: version, serial number).
std::string firmware_table(const std::string& maker, const std::string& product) {
  // The formatted bytes are string numbers: {1, 2, 3, 0} points maker, product and version at
  // strings 1 to 3 and gives the serial number no string.
  return table_of({{0, {1, 2, 0, 0}, {"American Megatrends Inc.", "1.2.3"}},
                   {1, {1, 2, 3, 0}, {maker, product, "1.0"}},
                   {127, {}, {}}});
}

TEST(firmware_table, system_maker_and_product_are_read_from_its_structure) {
  const report::firmware_system f = report::firmware_system_of(
      firmware_table("Dell Inc.", "XPS 13 9310  "));
  EXPECT_EQ(f.maker, "Dell Inc.");
  EXPECT_EQ(f.product, "XPS 13 9310");

  const std::string whole = firmware_table("QEMU", "Standard PC (Q35 + ICH9, 2009)");
  struct broken {
    const char* name;
    std::string table;
  };
  // Each table must yield an empty maker and product rather than a read past its end; "cut inside
  // the BIOS strings" stops at 20 bytes, which is 8 of header, 4 of structure header, 4 formatted,
  // then 4 bytes into "American Megatrends Inc.".
  const broken cases[] = {
      {"empty", ""},
      {"header only", whole.substr(0, 8)},
      {"cut inside the BIOS strings", whole.substr(0, 20)},
      {"cut before the system's strings end", whole.substr(0, whole.find("Standard PC") + 4)},
      {"no system structure", table_of({{0, {1, 0, 0, 0}, {"SeaBIOS"}}, {127, {}, {}}})},
      {"a structure shorter than its header", std::string("\0\0\0\0\x08\0\0\0\x01\x02\0\0\0\0\0\0",
                                                          16)},
  };
  for (const broken& c : cases) {
    const report::firmware_system g = report::firmware_system_of(c.table);
    EXPECT_EQ(g.maker, "") << c.name;
    EXPECT_EQ(g.product, "") << c.name;
  }
  // String number 0 is "none"; a number past the strings too.
  const report::firmware_system none = report::firmware_system_of(
      table_of({{1, {0, 5, 0, 0}, {"only one"}}}));
  EXPECT_EQ(none.maker, "");
  EXPECT_EQ(none.product, "");
}

TEST(virtual_machine, decided_by_the_hypervisor_and_the_firmware_not_the_present_bit) {
  struct machine {
    const char* name;
    report::hypervisor_report hypervisor;
    report::firmware_system firmware;
    const char* says;  // "none", or a part of what is named
  };
  const report::firmware_system dell{"Dell Inc.", "XPS 13 9310"};
  const report::firmware_system surface{"Microsoft Corporation", "Surface Laptop 5"};
  // A Microsoft Hv report whose last flag is set comes out as "none" over a physical or unreadable
  // firmware, but is named once the firmware is QEMU's or VMware's; a hidden hypervisor is caught
  // by the firmware alone.
  const machine machines[] = {
      {"physical, nothing under Windows", {false, "", false}, dell, "none"},
      {"physical with core isolation", {true, "Microsoft Hv", true}, dell, "none"},
      {"Surface with Hyper-V", {true, "Microsoft Hv", true}, surface, "none"},
      {"physical, firmware unreadable, core isolation", {true, "Microsoft Hv", true}, {}, "none"},
      {"EC2 bare metal", {false, "", false}, {"Amazon EC2", "m5.metal"}, "none"},
      {"Hyper-V guest",
       {true, "Microsoft Hv", false},
       {"Microsoft Corporation", "Virtual Machine"},
       "Microsoft Hv guest partition, firmware Microsoft Corporation Virtual Machine"},
      {"Hyper-V guest, firmware unreadable", {true, "Microsoft Hv", false}, {},
       "Microsoft Hv guest partition"},
      {"KVM", {true, "KVMKVMKVM", false}, {"QEMU", "Standard PC (Q35 + ICH9, 2009)"},
       "KVMKVMKVM, firmware QEMU Standard PC"},
      {"KVM with Hyper-V enlightenments, as a root",
       {true, "Microsoft Hv", true},
       {"QEMU", "Standard PC (i440FX + PIIX, 1996)"},
       "firmware QEMU"},
      {"VMware with its hypervisor hidden", {false, "", false}, {"VMware, Inc.", "VMware7,1"},
       "firmware VMware, Inc. VMware7,1"},
      {"VirtualBox", {true, "VBoxVBoxVBox", false}, {"innotek GmbH", "VirtualBox"},
       "VBoxVBoxVBox"},
      {"nested: Hyper-V's root inside a VMware guest",
       {true, "Microsoft Hv", true},
       {"VMware, Inc.", "VMware Virtual Platform"},
       "firmware VMware"},
      {"an unknown hypervisor holds it", {true, "Jailhouse", false}, dell, "Jailhouse"},
  };
  for (const machine& m : machines) {
    const std::string vm = report::virtual_machine_from(m.hypervisor, m.firmware);
    // "none" must match exactly; any other expectation need only appear inside the answer, so
    // "firmware QEMU Standard PC" also matches a text that goes on with "(Q35 + ICH9, 2009)".
    if (std::string(m.says) == "none")
      EXPECT_EQ(vm, "none") << m.name;
    else
      EXPECT_NE(vm.find(m.says), std::string::npos) << m.name << ": " << vm;
  }
}

// The readings below refer to plans and modes only through these strings, so the expected results
// hang on which constant each case uses, not on their text.
const char* const balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const char* const high = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const char* const saver = "a1841308-3541-4fab-bc81-f71556f20b4a";
const char* const best_performance = "ded574b5-45a0-4f42-8737-46345c09c238";
const char* const balanced_mode = "00000000-0000-0000-0000-000000000000";

TEST(power, the_plan_and_the_mode_and_what_the_machine_offers) {
  struct setting {
    const char* name;
    report::power_reading reading;
    bool plan_fast;
    const char* mode;
    const char* fast_plan;
    bool fast_plan_known;
    bool mode_offered;
  };
  // The mode is named only when the active plan is Balanced: the High performance and Power saver
  // cases report the same mode string with an empty mode. The fast plan is given by the plan
  // list's own name, such as "Höchstleistung", not a fixed English one.
  const setting settings[] = {
      {"laptop, Balanced only, power mode Balanced",
       {balanced, {{balanced, "Balanced"}}, true, true, balanced_mode},
       false, "Balanced", "", true, true},
      {"laptop, Balanced only, Best performance",
       {balanced, {{balanced, "Balanced"}}, true, true, best_performance},
       false, "Best performance", "", true, true},
      {"desktop on High performance",
       {high, {{high, "Höchstleistung"}, {balanced, "Ausbalanciert"}}, true, true, balanced_mode},
       true, "", "Höchstleistung", true, true},
      {"desktop on Balanced, High performance installed, no power mode (old Windows)",
       {balanced, {{balanced, "Balanced"}, {high, "High performance"}}, true, false, ""},
       false, "", "High performance", true, false},
      {"power saver with Balanced installed",
       {saver, {{saver, "Power saver"}, {balanced, "Balanced"}}, true, true, balanced_mode},
       false, "", "", true, true},
      {"the plans not listed (only the active one known)",
       {balanced, {{balanced, "Balanced"}}, false, false, ""},
       false, "", "", false, false},
      {"nothing known", {}, false, "", "", false, false},
  };
  // All five parts of the answer are checked for each case; the empty reading of "nothing known"
  // must turn every one to false or empty.
  for (const setting& s : settings) {
    const report::power_state p = report::power_state_from(s.reading);
    EXPECT_EQ(p.plan_fast, s.plan_fast) << s.name;
    EXPECT_EQ(p.mode, s.mode) << s.name;
    EXPECT_EQ(p.fast_plan, s.fast_plan) << s.name;
    EXPECT_EQ(p.fast_plan_known, s.fast_plan_known) << s.name;
    EXPECT_EQ(p.best_performance_mode_offered, s.mode_offered) << s.name;
  }
}

// The warning names the plan and the mode, and advises only what the machine offers.
TEST(power, the_warning_advises_only_what_exists) {
  // Only the power plan is set on base, so each case must give exactly one warning, about power.
  report::environment base;
  base.power_plan = "Balanced";
  base.power_plan_high_performance = false;
  struct case_ {
    const char* name;
    // An empty optional stands for a result file written before these facts were recorded, which
    // differs from an empty string meaning "offers nothing".
    std::optional<std::string> mode, fast_plan;
    std::optional<bool> mode_offered;
    // The warning must contain every part in says and none in never, so advice for a setting the
    // machine lacks fails the case.
    std::vector<const char*> says, never;
  };
  const case_ cases[] = {
      {"laptop with the power mode",
       "Balanced", "", true,
       {"the power plan is Balanced", "the power mode Balanced", "choose the power mode \"Best "
                                                                 "performance\""},
       {"power plan \"", "High performance\""}},
      {"desktop without the power mode",
       std::nullopt, "Höchstleistung", false,
       {"choose the power plan \"Höchstleistung\""},
       {"Best performance", "power mode"}},
      {"both offered", "Balanced", "High performance", true,
       {"choose the power mode \"Best performance\"", " or the power plan \"High performance\""},
       {}},
      {"neither offered", std::nullopt, "", false,
       {"this machine offers no faster power setting"},
       {"choose", "Best performance", "High performance\""}},
      {"a file from before these facts", std::nullopt, std::nullopt, std::nullopt,
       {"the power plan is Balanced, not high performance: the processor's speed may change"},
       {"choose", "offers"}},
  };
  for (const case_& c : cases) {
    report::environment e = base;
    e.power_mode = c.mode;
    e.fast_power_plan = c.fast_plan;
    e.best_performance_mode_offered = c.mode_offered;
    const auto w = report::environment_warnings(e);
    ASSERT_EQ(w.size(), 1u) << c.name;
    for (const char* part : c.says) EXPECT_NE(w[0].find(part), std::string::npos) << c.name << ": " << w[0];
    for (const char* part : c.never) EXPECT_EQ(w[0].find(part), std::string::npos) << c.name << ": " << w[0];
    // From the result file, the same.
    EXPECT_EQ(report::environment_warnings(report::environment_from_json(report::to_json(e))), w)
        << c.name;
  }
  // Best performance over the Balanced plan is as fast as the machine goes: nothing to warn.
  report::environment best = base;
  // The Best performance mode counts as fast even though the plan stays Balanced and no fast plan
  // exists, so no warning is expected.
  best.power_mode = "Best performance";
  best.best_performance_mode_offered = true;
  best.fast_power_plan = "";
  EXPECT_TRUE(report::environment_warnings(best).empty());
}

}  // namespace
