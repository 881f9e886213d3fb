// What the report needs from the system it runs on: ending a program it runs and what that
// program used, being stopped, processor time, the terminal it reports progress on, the clock,
// a display for the drawing program, the machine's facts, PNG charts and opening a file by its
// UTF-8 name. The program's session itself is program_session (src/support): a pseudo-terminal
// read back by libvterm on Linux, the program's own console read through the console reader
// on Windows. system_posix.cpp (Linux) and system_win32.cpp (Windows) provide the rest, the
// machine's facts in machine_posix.cpp and machine_win32.cpp, so that the options, the runs, the
// checks of the output files and every message are one code on both.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "environment.h"

class program_session;

namespace report {

struct run_record;

namespace system {

// Stops. Non-zero once the user asked the report to stop (a signal on Linux; Ctrl+C,
// Ctrl+Break or closing the console on Windows); what it holds is for stop_cause and
// end_stopped only.
extern volatile std::sig_atomic_t stop_request;
void catch_stops();
// What stopped the report, after "stopped by ": "signal 2 (Interrupt)", "Ctrl+C".
std::string stop_cause(int request);
// Ends the report once a stop has been dealt with, as the system expects of a program so
// stopped; returns the exit status where the process does not end by itself.
int end_stopped(int request);

// A program the run step started (run.cpp): ending one that overran its time limit or was
// stopped (asked first where the system has a polite request), and what is noted once a run
// is over.
void end_program(program_session& session);
void run_finished(const program_session& session);
// Why the program could not be started, where the system says more than "cannot start";
// error_number is errno as the failed start left it.
std::string start_failure(const program_session& session, int error_number);
// What the ended program used (run_record::usage), or why the system cannot say.
void take_usage(const program_session& session, run_record& rec);

// Processor time of the report itself and of the programs it ran, in seconds.
double own_processor_seconds();
double programs_processor_seconds();

// The command's arguments after the program's name, in UTF-8. On Windows they are taken from
// the UTF-16 command line: argv holds them in the ANSI code page, which turns every letter it
// lacks ("ü" in some, "€" or "Ä" in others) into "?" or another letter.
std::vector<std::string> arguments(int argc, char** argv);

// Readies the terminal for what the report writes to standard output and standard error:
// UTF-8 text, and "\r\033[K" to rewrite the progress line. A Linux terminal takes both as
// they are; on Windows a console is written with the console's own calls. Call once, first.
void prepare_terminal();

// Called once the command is over, just before the report ends: where its console window was
// made for it alone and would close with it (on Windows, started from Explorer), waits for a
// key so that the summary can be read; elsewhere nothing.
void hold_window_at_end();

// Whether standard error is a terminal that takes the carriage return and the erase-line
// sequence, and its width in columns (0 when unknown).
bool stderr_is_terminal();
int terminal_columns();
// The width in columns of the terminal standard output goes to; 0 when it goes to a file or a
// pipe, or the width is unknown.
int stdout_terminal_columns();

// The time t in UTC, in strftime's format.
std::string utc_time(std::time_t t, const char* format);

// A display for the programs that need one, kept while the object lives: on Linux a private
// Xvfb when DISPLAY is unset; on Windows the desktop is always there.
class display_lease {
 public:
  virtual ~display_lease() = default;
};
// nullptr when the programs use the display there is.
std::unique_ptr<display_lease> private_display(bool needed);

// The program of the report's own build: beside the report's executable (its build folder,
// /usr/bin when installed, the unpacked folder on Windows), whether or not it is there.
std::string own_program(const std::string& program);
// Where the programs are by default: beside the report first; on Linux then the first in PATH
// (the report unpacked on its own, the programs installed); own_program when neither has it,
// so that the run names where it looked.
std::string default_program(const std::string& program);

// How the programs and the default files are found, for --help and the manual, in a sentence
// or two.
const char* where_programs_are();

// Where the default files go: on Linux results/ in the source tree when the report runs from
// its build folder, else results/ in the current folder; on Windows results\ beside the
// report's executable (the unpacked folder).
std::string default_results_dir();

// Whether .png charts can be made here; else why not.
std::string png_refusal();
// PNG from SVG text by the system's rasteriser; "" or what went wrong.
std::string write_png_from_svg(const std::string& svg, const std::string& png_path);

// std::fopen for a UTF-8 name. On Windows a narrow name would be read in the ANSI code page,
// so the file is opened through the wide call.
std::FILE* open_file(const std::string& utf8_name, const char* mode);

// The machine's facts, one function each; "unknown" (an empty optional) where the system
// cannot say or does not have the fact (a Linux-only fact on Windows, and the other way).
std::string host_name();
std::optional<std::string> cpu_model();
std::optional<int64_t> core_count();
std::optional<std::string> frequency_governor();
std::optional<std::string> kernel();
std::optional<std::string> distribution();
std::optional<std::string> clock_source();
void virtualisation(environment& env);
std::optional<load_average> current_load();
// The facts only one system has (on Windows its version, power plan, Wine and display).
void system_facts(environment& env);
// What is measured once the runs are done: the load average on Linux, the other programs'
// work on Windows (which needs the processor seconds of the report and its programs first).
void facts_at_end(environment& env);
// The X server in DISPLAY; private_server: one the report started. None where there is no X.
std::optional<x_server_facts> describe_x_server(bool private_server);
// The build facts of the report's own build folder, for its own programs.
void describe_own_build(program_file& file);
// The clock this system's edition of the program times its durations with, and its step.
void describe_clock(program_file& file);

}  // namespace system
}  // namespace report
