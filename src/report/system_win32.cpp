// The report's system on Windows (see system.h): the command line as UTF-16, the console
// written in UTF-16 with the progress line redrawn through the console's calls, a console
// control handler for Ctrl+C and closing the console, processor times, the programs beside
// the report's own executable and the end of a program run in its own console. There is no PNG
// rasteriser here. The machine's facts are in machine_win32.cpp.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "console_window.h"
#include "executable_folder.h"
#include "file_names.h"
#include "machine_win32.h"
#include "console_session.h"
#include "run.h"
#include "platform/win32/wide_text.h"
#include "system.h"
#include "text.h"

namespace report {
namespace system {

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

// The processor time of the programs run so far, added after each run: Windows keeps no
// account of a process's ended children.
std::atomic<double> programs_seconds{0};

// The console that standard output and standard error showed on, when either did; the
// report's text reaches it through a pipe and console_writer.
HANDLE console_screen = INVALID_HANDLE_VALUE;
HANDLE from_runtime = nullptr;  // the pipe's read end
HANDLE writer_thread = nullptr;
bool stdout_piped = false, stderr_piped = false;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The bytes of an incomplete UTF-8 sequence at the end of text (0 when it ends whole).
size_t incomplete_tail(const std::string& text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

void write_console(const std::string& text) {
  const std::wstring w = wide(text);
  DWORD n = 0;
  if (!w.empty()) WriteConsoleW(console_screen, w.data(), DWORD(w.size()), &n, nullptr);
}

// "\033[K": the rest of the cursor's line becomes blank, the cursor stays.
void erase_to_line_end() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_screen, &info)) return;
  const DWORD cells = DWORD(info.dwSize.X - info.dwCursorPosition.X);
  DWORD n = 0;
  FillConsoleOutputCharacterW(console_screen, L' ', cells, info.dwCursorPosition, &n);
  FillConsoleOutputAttribute(console_screen, info.wAttributes, cells, info.dwCursorPosition, &n);
}

// Shows what text holds up to the first incomplete UTF-8 or escape sequence, and returns how
// many bytes it took. A control sequence ("\033[" ... final letter) is done by the console's
// own calls where it is the erase-line, and left out otherwise: never shown as text.
size_t show(const std::string& text, bool at_end) {
  size_t done = 0;
  for (;;) {
    const size_t escape = text.find('\033', done);
    std::string plain =
        text.substr(done, escape == std::string::npos ? std::string::npos : escape - done);
    if (escape == std::string::npos) {
      const size_t keep = at_end ? 0 : incomplete_tail(plain);
      plain.resize(plain.size() - keep);
      write_console(plain);
      return done + plain.size();
    }
    write_console(plain);
    done = escape;
    size_t end = escape + 1;
    if (end >= text.size()) return at_end ? text.size() : done;
    if (text[end] == '[') {
      ++end;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
             static_cast<unsigned char>(text[end]) <= 0x3F)
        ++end;
      if (end >= text.size()) return at_end ? text.size() : done;  // the rest is still coming
      if (text[end] == 'K' && end == escape + 2) erase_to_line_end();
    }
    done = end + 1;
  }
}

// The C runtime writes standard output and standard error in bytes, and shows them on a
// console in its own locale's code page (the UCRT's and Wine's msvcrt turn "ä" into "Ã¤",
// whatever the console's code page is). So the bytes go through a pipe to this thread, which
// writes them as UTF-16; the console's code page and modes are not touched.
DWORD WINAPI console_writer(void*) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from_runtime, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    pending.erase(0, show(pending, false));
  }
  show(pending, true);
  return 0;
}

// At exit: everything written reaches the console before the process ends.
void finish_console_writer() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (stdout_piped) _close(1);
  if (stderr_piped) _close(2);
  WaitForSingleObject(writer_thread, 5000);
}

}  // namespace

// Stops.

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

// A program in its own console is ended at once with everything it started (its job); Windows
// has no polite request a console program must heed. Its processor time, and the screen
// reader's, are noted after each run: Windows keeps no account of ended children. Each run's
// own peak memory and processor time come from its job and process. Every session of the
// report is made by make_program_session: here a console_session.

namespace {

const console_session& console_of(const program_session& session) {
  return static_cast<const console_session&>(session);
}

}  // namespace

void end_program(program_session& session) { session.signal(SIGTERM); }

std::string start_failure(const program_session& session, int error_number) {
  const std::string why = console_of(session).start_error();
  return why.empty() && error_number != 0 ? std::strerror(error_number) : why;
}

void run_finished(const program_session& session) {
  programs_seconds = programs_seconds + console_of(session).program_processor_seconds();
}

// From the program's job (processor time) and process (peak working set). Wine keeps no
// processor time for another process: there the figure is absent, not 0.
void take_usage(const program_session& session, run_record& rec) {
  // Under Wine the job keeps no account and another process's times are a few ticks of its
  // start (50 ms for a run of seconds): not the program's work.
  static const bool wine = !report::wine_version().empty();
  const double cpu = console_of(session).program_processor_seconds();
  if (wine)
    rec.usage_absent["processor_time"] = "Wine keeps no processor time for another process";
  else if (cpu > 0)
    rec.usage["processor_time"] = int64_t(cpu * 1000 + 0.5);
  else
    rec.usage_absent["processor_time"] = "the system kept no processor time for the program";
  const double peak = console_of(session).program_peak_memory_bytes();
  if (peak > 0)
    rec.usage["peak_memory"] = int64_t(peak / 1000 + 0.5);
  else
    rec.usage_absent["peak_memory"] = wine ? "Wine gave no peak working set for another process"
                                           : "the system gave no peak working set for the program";
}

double own_processor_seconds() { return report::own_processor_seconds(); }
double programs_processor_seconds() { return programs_seconds; }

std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide_args == nullptr) return args;
  for (int k = 1; k < n; ++k) args.push_back(utf8(wide_args[k]));
  LocalFree(wide_args);
  return args;
}

void prepare_terminal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  const bool out_console = is_console(out), err_console = is_console(err);
  if (!out_console && !err_console) return;
  HANDLE to_console = nullptr;
  if (!CreatePipe(&from_runtime, &to_console, nullptr, 1 << 16)) return;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(to_console), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(to_console);
    CloseHandle(from_runtime);
    return;
  }
  // The runtime closes the handles of the descriptors it replaces: the writer and the
  // standard handles keep copies of their own.
  HANDLE self = GetCurrentProcess();
  DuplicateHandle(self, err_console ? err : out, self, &console_screen, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  if (out_console) DuplicateHandle(self, out, self, &out, 0, TRUE, DUPLICATE_SAME_ACCESS);
  if (err_console) DuplicateHandle(self, err, self, &err, 0, TRUE, DUPLICATE_SAME_ACCESS);
  writer_thread = CreateThread(nullptr, 0, console_writer, nullptr, 0, nullptr);
  if (writer_thread == nullptr) {
    _close(fd);
    CloseHandle(from_runtime);
    console_screen = INVALID_HANDLE_VALUE;
    return;
  }
  // The runtime's descriptors write into the pipe from now on; the standard handles stay the
  // console's, so that what the report starts gets the console, and none of it inherits the
  // pipe (the writer would then wait for its end).
  for (const auto& [fd_of, console, handle_of, piped] :
       {std::tuple{1, out_console, STD_OUTPUT_HANDLE, &stdout_piped},
        std::tuple{2, err_console, STD_ERROR_HANDLE, &stderr_piped}}) {
    if (!console) continue;
    std::fflush(fd_of == 1 ? stdout : stderr);
    if (_dup2(fd, fd_of) != 0) continue;
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd_of)), HANDLE_FLAG_INHERIT, 0);
    SetStdHandle(handle_of, fd_of == 1 ? out : err);
    // Into a pipe the runtime would hold up to 4 KB of text: the progress line, rewritten
    // every second, would show only at the end. As on a console, each write goes at once.
    std::setvbuf(fd_of == 1 ? stdout : stderr, nullptr, _IONBF, 0);
    *piped = true;
  }
  _close(fd);
  std::atexit(finish_console_writer);
}

void hold_window_at_end() {
  wait_for_key_before_window_closes(L"\r\nPress any key to close this window.");
}

bool stderr_is_terminal() { return stderr_piped; }

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_screen, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// Standard output reaches the console through the writer's pipe only when it was the console.
int stdout_terminal_columns() { return stdout_piped ? terminal_columns() : 0; }

std::string utc_time(std::time_t t, const char* format) {
  std::tm utc{};
  gmtime_s(&utc, &t);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &utc);
  return buf;
}

std::unique_ptr<display_lease> private_display(bool) { return nullptr; }

std::string own_program(const std::string& program) {
  return utf8(executable_folder()) + program + ".exe";
}

std::string default_program(const std::string& program) { return own_program(program); }

const char* where_programs_are() {
  return "With no --console-program or --drawing-program, the report runs the programs "
         "beside it (console_benchmark.exe and drawing_benchmark.exe in its folder, with "
         "console_reader.exe, which reads their consoles). With no output file named, its files "
         "go to results\\ beside it.";
}

std::string default_results_dir() { return utf8(executable_folder()) + "results"; }

std::string png_refusal() {
  return "a PNG chart needs rsvg-convert, which the Windows report does not have; name a .svg "
         "file (a browser shows it, and prints or saves it as an image)";
}

// There is no rsvg-convert to rasterise the SVG, and the report refuses a .png before its
// runs; this says the same should a PNG be asked for anyway.
std::string write_png_from_svg(const std::string&, const std::string&) { return png_refusal(); }

std::FILE* open_file(const std::string& utf8_name, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file_path(utf8_name).c_str(), wide_mode.c_str());
}

}  // namespace system
}  // namespace report
