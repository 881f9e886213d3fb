// The report's command on Windows: a console control handler for Ctrl+C and closing the
// console, processor times, the console's width, and the programs beside the report's own
// executable. See host.h.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <ctime>

#include "environment_win32.h"
#include "executable_folder.h"
#include "support/win32/wide_text.h"
#include "host.h"

namespace report::host {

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

HANDLE standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }

std::atomic<double> programs_seconds{0};

}  // namespace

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

double own_processor_seconds() { return report::own_processor_seconds(); }

void add_programs_processor_seconds(double s) { programs_seconds = programs_seconds + s; }
double programs_processor_seconds() { return programs_seconds; }

bool stderr_is_terminal() {
  // A console that takes escape sequences (Windows 10 and later) rewrites the progress line in
  // place; any other standard error gets one line per change.
  DWORD mode = 0;
  HANDLE err = standard_error();
  if (!GetConsoleMode(err, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(standard_error(), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string utc_now(const char* format) {
  const std::time_t t = std::time(nullptr);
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

}  // namespace report::host
