// What the report's command asks of the system it runs on, apart from running a program
// (run_*.cpp) and the machine's facts (environment_*.cpp): being stopped, processor time, the
// terminal it reports progress on, the clock and a display for the drawing program. One file
// per system provides it (host_posix.cpp, host_win32.cpp), so that the options, the checks of
// the output files and every message are one code on both.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace report::host {

// Non-zero once the user asked the report to stop (a signal on Linux; Ctrl+C, Ctrl+Break or
// closing the console on Windows); what it holds is for stop_cause and end_stopped only.
extern volatile std::sig_atomic_t stop_request;
void catch_stops();
// What stopped the report, after "stopped by ": "signal 2 (Interrupt)", "Ctrl+C".
std::string stop_cause(int request);
// Ends the report once a stop has been dealt with, as the system expects of a program so
// stopped; returns the exit status where the process does not end by itself.
int end_stopped(int request);

// Processor time of the report itself and of the programs it ran, in seconds.
double own_processor_seconds();
double programs_processor_seconds();
#ifdef _WIN32
// Windows keeps no account of a process's ended children: the run step adds each program's.
void add_programs_processor_seconds(double seconds);
#endif

// The command's arguments after the program's name, in UTF-8. On Windows they are taken from
// the UTF-16 command line: argv holds them in the ANSI code page, which turns every letter it
// lacks ("ü" in some, "€" or "Ä" in others) into "?" or another letter.
std::vector<std::string> arguments(int argc, char** argv);

// Readies the terminal for what the report writes to standard output and standard error:
// UTF-8 text, and "\r\033[K" to rewrite the progress line. A Linux terminal takes both as
// they are; on Windows a console is written with the console's own calls. Call once, first.
void prepare_terminal();

// Whether standard error is a terminal that takes the carriage return and the erase-line
// sequence, and its width in columns (0 when unknown).
bool stderr_is_terminal();
int terminal_columns();

// The time now in UTC, in strftime's format.
std::string utc_now(const char* format);

// A display for the programs that need one, kept while the object lives: on Linux a private
// Xvfb when DISPLAY is unset; on Windows the desktop is always there.
class display_lease {
 public:
  virtual ~display_lease() = default;
};
// nullptr when the programs use the display there is.
std::unique_ptr<display_lease> private_display(bool needed);

// Where the programs are by default: the report's build folder on Linux, beside the report's
// own executable on Windows (as the package is unpacked).
std::string default_program(const std::string& program, const std::string& built);

// Where the default files go: the source tree's results/ on Linux, results\ beside the
// report's executable on Windows.
std::string default_results_dir(const std::string& source_dir);

// Whether .png charts can be made here; else why not.
std::string png_refusal();

}  // namespace report::host
