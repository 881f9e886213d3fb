// What makes figures less comparable, read off the environment alone (so that a result file
// gives the same warnings as the run that wrote it): builds, the load, the power settings, a
// virtual machine or X server, Wine, and programs timed with different clocks.
#include "environment_warnings.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "machine_signs.h"

namespace report {

namespace {

// Steps closer than this are one granularity: a millisecond figure cannot tell them apart.
constexpr double same_step_ms = 0.5;

}  // namespace

std::vector<std::string> environment_warnings(const environment& env) {
  std::vector<std::string> w;
  for (const program_file& p : env.programs) {
    if (!p.build_type) {
      w.push_back(p.program + " (" + p.path +
                  ") is not this report's own build: how it was built is unknown");
      continue;
    }
    if (*p.build_type != optimised_build)
      w.push_back(p.program + " was built as " +
                  (p.build_type->empty() ? std::string("no build type") : *p.build_type) +
                  ", not " + optimised_build + ": the figures are not those of an optimised build");
    if (p.sanitizers.value_or(false))
      w.push_back(p.program + " was built with sanitizers: its figures are much slower");
  }
  if (env.frequency_governor && *env.frequency_governor != fixed_governor)
    w.push_back("frequency scaling is not fixed (governor " + *env.frequency_governor +
                "): the processor's speed may change during a run");
  if ((env.load_start && (*env.load_start)[0] >= busy_load_at_start) ||
      (env.load_end && (*env.load_end)[0] >= busy_load_at_end)) {
    std::ostringstream m;
    m << "the machine was busy (load average "
      << (env.load_start ? number_or_dash(std::optional<double>((*env.load_start)[0])) : "-")
      << " at the start, "
      << (env.load_end ? number_or_dash(std::optional<double>((*env.load_end)[0])) : "-")
      << " at the end): other work took processor time from the runs";
    w.push_back(m.str());
  }
  const bool busy_at_start = env.busy_cores_start && *env.busy_cores_start >= busy_cores_at_start;
  if (busy_at_start ||
      (env.other_work_cores && *env.other_work_cores >= other_work_cores_during_runs)) {
    std::ostringstream m;
    m << "the machine was busy (other work of "
      << number_or_dash(env.busy_cores_start) << " processors at the start, "
      << number_or_dash(env.other_work_cores)
      << " during the runs): other work took processor time from the runs";
    w.push_back(m.str());
  }
  if (env.power_plan_high_performance && !*env.power_plan_high_performance &&
      env.power_mode.value_or("") != best_performance_mode) {
    std::string m = "the power plan is " + env.power_plan.value_or("unknown") +
                    ", not high performance";
    if (env.power_mode) m += ", the power mode " + *env.power_mode;
    m += ": the processor's speed may change during a run";
    // Advice only for what this machine offers; a file from before these facts gives none.
    std::vector<std::string> choices;
    if (env.best_performance_mode_offered.value_or(false))
      choices.push_back(std::string("the power mode \"") + best_performance_mode +
                        "\" (Settings, System, Power)");
    if (env.fast_power_plan && !env.fast_power_plan->empty())
      choices.push_back("the power plan \"" + *env.fast_power_plan +
                        "\" (Control Panel, Power Options)");
    if (!choices.empty())
      m += "; choose " + choices[0] + (choices.size() > 1 ? " or " + choices[1] : "");
    else if (env.best_performance_mode_offered && env.fast_power_plan)
      m += "; this machine offers no faster power setting";
    w.push_back(m);
  }
  if (env.vm != "none" && !env.vm.empty())
    w.push_back("a virtual machine (" + env.vm + "): the host shares its processors with others");
  if (env.x_server && env.x_server->kind == "private Xvfb")
    w.push_back("a virtual X server (a private Xvfb): the drawing figures are not those of a "
                "screen");
  else if (env.x_server && env.x_server->is_virtual.value_or(false))
    w.push_back("a virtual X server (no video modes, no DRI: Xvfb, Xvnc or the like): the "
                "drawing figures are not those of a screen");
  if (env.under_wine.value_or(false))
    w.push_back("the programs ran under Wine" +
                (env.wine_version ? " " + *env.wine_version : std::string()) +
                ": console, timers and drawing go through Wine and X, so the figures are not "
                "those of Windows");
  return w;
}

std::vector<std::string> clock_warnings(const std::vector<const environment*>& envs,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> programs;
  for (const environment* e : envs)
    for (const program_file& p : e->programs)
      if (std::find(programs.begin(), programs.end(), p.program) == programs.end())
        programs.push_back(p.program);
  std::vector<std::string> w;
  for (const std::string& program : programs) {
    // Each result's clock of this program, where its file says.
    std::vector<std::pair<const program_file*, std::string>> known;
    for (size_t k = 0; k < envs.size(); ++k)
      for (const program_file& p : envs[k]->programs)
        if (p.program == program && p.clock) known.push_back({&p, names[k]});
    bool kinds_differ = false, steps_differ = false;
    for (const auto& [p, name] : known) {
      const program_file& first = *known.front().first;
      kinds_differ |= *p->clock != *first.clock;
      steps_differ |= p->clock_step_ms && first.clock_step_ms &&
                      std::fabs(*p->clock_step_ms - *first.clock_step_ms) >= same_step_ms;
    }
    if (!kinds_differ && !steps_differ) continue;
    std::string each;
    for (const auto& [p, name] : known)
      each += (each.empty() ? "" : "; ") + clock_text(*p) + " in " + name;
    if (kinds_differ)
      w.push_back(program + " times with different clocks (" + each +
                  "): processor time leaves out the moments a program waits or other work "
                  "holds the processor, the others count them");
    else
      w.push_back(program + " times with clocks of different steps (" + each +
                  "): a duration is rounded to its clock's step, so short ones differ by up to "
                  "a step");
  }
  return w;
}

}  // namespace report
