// The machine's facts for a fuzz target that has no machine to describe: the result file's
// reader never asks for them (it reads the facts a file holds), but environment.cpp, which it
// shares with the run, names them. Each ends the target if it is ever called, so a reader that
// began to depend on the machine it runs on would be found at once.
#include <cstdlib>

#include "system.h"

namespace report::system {

std::string utc_time(std::time_t, const char*) { std::abort(); }
std::string host_name() { std::abort(); }
std::optional<std::string> cpu_model() { std::abort(); }
std::optional<int64_t> core_count() { std::abort(); }
std::optional<std::string> frequency_governor() { std::abort(); }
std::optional<std::string> kernel() { std::abort(); }
std::optional<std::string> distribution() { std::abort(); }
std::optional<std::string> clock_source() { std::abort(); }
void virtualisation(environment&) { std::abort(); }
std::optional<load_average> current_load() { std::abort(); }
void system_facts(environment&) { std::abort(); }
std::optional<x_server_facts> describe_x_server(bool) { std::abort(); }
void describe_own_build(program_file&) { std::abort(); }
void describe_clock(program_file&) { std::abort(); }

}  // namespace report::system
