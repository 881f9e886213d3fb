// console_reader.exe --start console|window COMMAND LINE: starts a program for a program
// session and reads its console, on requests that arrive line by line on standard input
// (pipes, see console_session.cpp). First it answers the start:
//   "started PID" (the program waits, suspended, for "resume"; a failed try that was tried
//   again follows as " retried CALL CODE") or "failed CODE CALL" (the system's error code and
//   the call that gave it), then:
//   resume      ->  the program runs; "ok" or "none"
//   screen      ->  "screen ROWS COLS" and ROWS lines (UTF-8), or "none"
//   keys HEX    ->  the UTF-8 bytes HEX typed into the console as key events; "ok" or "none"
// "none": the program has no console (yet). A console program is started in the reader's own
// console (the session starts the reader with a new one), so the console and the screen the
// program left stay as long as the reader, even when the program ends at once. A windowed
// program makes its console itself; the reader, started without one, attaches to it once it is
// there and stays attached, which keeps it readable after the program ended too. The reader
// ends when its standard input closes, and ends a program it never resumed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "support/win32/console_window.h"
#include "support/win32/process_start.h"
#include "platform/win32/wide_text.h"

namespace {

HANDLE in_pipe, out_pipe;
DWORD program;
bool attached = false;  // to the console to read: its own, or the windowed program's

bool write_all(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    DWORD n = 0;
    if (!WriteFile(out_pipe, s.data() + done, DWORD(s.size() - done), &n, nullptr)) return false;
    done += n;
  }
  return true;
}

bool read_request(std::string* line) {
  line->clear();
  char c;
  DWORD n = 0;
  while (ReadFile(in_pipe, &c, 1, &n, nullptr) && n == 1) {
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

HANDLE open_console(const wchar_t* name) {
  if (!attached) attached = AttachConsole(program) != 0;
  if (!attached) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string screen() {
  HANDLE out = open_console(L"CONOUT$");
  if (out == INVALID_HANDLE_VALUE) return "none\n";
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info) || info.dwSize.X <= 0) {
    // Under Wine without a display a console can exist that shows nothing and has no size.
    CloseHandle(out);
    return "none\n";
  }
  const int cols = info.dwSize.X;
  const int rows = info.srWindow.Bottom + 1;
  std::string reply = "screen " + std::to_string(rows) + " " + std::to_string(cols) + "\n";
  // All rows in one call, which the console answers between two of the program's writes: read
  // row by row, a screen could show the program's closing line without the figure it wrote
  // just before, in a row already read.
  std::vector<wchar_t> cells(size_t(cols) * size_t(rows), L' ');
  DWORD got = 0;
  if (!ReadConsoleOutputCharacterW(out, cells.data(), DWORD(cells.size()), {0, 0}, &got)) got = 0;
  CloseHandle(out);
  for (size_t i = got; i < cells.size(); ++i) cells[i] = L' ';
  // One line per row: nothing in a cell may end it.
  for (wchar_t& ch : cells)
    if (ch < L' ') ch = L' ';
  for (int r = 0; r < rows; ++r)
    reply += utf8(cells.data() + size_t(r) * size_t(cols), cols) + "\n";
  return reply;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string keys(const std::string& hex_text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex_text.size(); i += 2) {
    const int hi = hex(hex_text[i]), lo = hex(hex_text[i + 1]);
    if (hi < 0 || lo < 0) return "none\n";
    bytes += char(hi * 16 + lo);
  }
  HANDLE in = open_console(L"CONIN$");
  if (in == INVALID_HANDLE_VALUE) return "none\n";
  const std::wstring text = wide(bytes);
  std::vector<INPUT_RECORD> events;
  for (wchar_t ch : text) {
    INPUT_RECORD e{};
    e.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = e.Event.KeyEvent;
    k.wRepeatCount = 1;
    if (ch == L'\r' || ch == L'\n') {
      k.wVirtualKeyCode = VK_RETURN;
      ch = L'\r';
    } else {
      const SHORT scan = VkKeyScanW(ch);
      k.wVirtualKeyCode = scan == -1 ? 0 : WORD(scan & 0xff);
    }
    k.wVirtualScanCode = WORD(MapVirtualKeyW(k.wVirtualKeyCode, MAPVK_VK_TO_VSC));
    k.uChar.UnicodeChar = ch;
    k.bKeyDown = TRUE;
    events.push_back(e);
    k.bKeyDown = FALSE;
    events.push_back(e);
  }
  DWORD written = 0;
  const bool ok = events.empty() ||
                  (WriteConsoleInputW(in, events.data(), DWORD(events.size()), &written) &&
                   written == events.size());
  CloseHandle(in);
  return ok ? "ok\n" : "none\n";
}

}  // namespace

// What follows "--start console " or "--start window " on the command line, as it was given;
// empty when the command line is not of that form.
std::wstring program_line(bool* in_own_console) {
  const std::wstring line = GetCommandLineW();
  size_t at = 0;
  // The reader's own name, quoted or not.
  if (at < line.size() && line[at] == L'"') {
    at = line.find(L'"', at + 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  }
  while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  for (const auto& [word, console] : {std::pair<const wchar_t*, bool>{L" --start console ", true},
                                      std::pair<const wchar_t*, bool>{L" --start window ", false}}) {
    if (line.compare(at, wcslen(word), word) == 0) {
      *in_own_console = console;
      return line.substr(at + wcslen(word));
    }
  }
  return L"";
}

// Under Wine the process that dies in its start-up (process_start.h) may also be the console
// host Wine starts for this reader's new console: the reader is then left without a console,
// and opening CONIN$ fails with ERROR_INVALID_HANDLE. Both are tried again, and the answer
// names each failed try. On Windows the new console is there before the reader runs.
std::string retried;  // " retried CALL CODE" for each failed try that was tried again

void note_retry(const char* call, DWORD error) {
  retried += std::string(" retried ") + call + " " + std::to_string(error);
}

HANDLE open_inheritable(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

// Starts the program suspended, in this console for a console program, with this process's
// environment (which the session made the program's). On failure, the call that failed (the
// system's error code is the last error).
const char* start_program(std::wstring line, bool in_own_console, PROCESS_INFORMATION* pi) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  if (in_own_console) {
    // The program's standard handles are the console's; the pipes stay the reader's.
    in = open_inheritable(L"CONIN$");
    for (int i = 1; i < start_tries() && in == INVALID_HANDLE_VALUE; ++i) {
      // No console: its host did not start (under Wine without a display there is one, of
      // no size). AllocConsole makes one, as it does for any process without.
      const DWORD error = GetLastError();
      if (error != ERROR_INVALID_HANDLE || !AllocConsole()) {
        SetLastError(error);
        break;
      }
      note_retry("CreateFileW CONIN$", error);
      in = open_inheritable(L"CONIN$");
    }
    if (in == INVALID_HANDLE_VALUE) return "CreateFileW CONIN$";
    out = open_inheritable(L"CONOUT$");
    if (out == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      CloseHandle(in);
      SetLastError(error);
      return "CreateFileW CONOUT$";
    }
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
  }
  const bool ok = start_process(
      [&] {
        return CreateProcessW(nullptr, &line[0], nullptr, nullptr, in_own_console ? TRUE : FALSE,
                              CREATE_SUSPENDED, nullptr, nullptr, &si, pi) != 0;
      },
      &retried);
  const DWORD error = GetLastError();
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  SetLastError(error);
  return ok ? nullptr : "CreateProcessW";
}

int main() {
  bool in_own_console = false;
  const std::wstring line = program_line(&in_own_console);
  if (line.empty()) {
    // Started by itself, most likely by a double-click in the unpacked folder.
    std::fprintf(stderr,
                 "console_reader.exe is the helper benchmark_report.exe uses to read the "
                 "programs' consoles; it does nothing on its own.\n"
                 "Start console_benchmark.exe or drawing_benchmark.exe, or run "
                 "benchmark_report.exe from a Command Prompt opened in this folder (see "
                 "README.txt).\n"
                 "usage: console_reader --start console|window COMMAND LINE\n");
    wait_for_key_before_window_closes(L"\r\nPress any key to close this window.");
    return 2;
  }
  // The requests come through these pipes; the program must not hold them.
  in_pipe = GetStdHandle(STD_INPUT_HANDLE);
  out_pipe = GetStdHandle(STD_OUTPUT_HANDLE);
  SetHandleInformation(in_pipe, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_pipe, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi{};
  if (const char* failed = start_program(line, in_own_console, &pi)) {
    write_all("failed " + std::to_string(GetLastError()) + " " + failed + "\n");
    return 1;
  }
  program = pi.dwProcessId;
  attached = in_own_console;
  bool resumed = false;
  if (!write_all("started " + std::to_string(program) + retried + "\n")) {
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  std::string request;
  while (read_request(&request)) {
    std::string reply;
    if (request == "resume") {
      resumed = resumed || ResumeThread(pi.hThread) != DWORD(-1);
      reply = resumed ? "ok\n" : "none\n";
    } else if (request == "screen") {
      reply = screen();
    } else if (request.compare(0, 5, "keys ") == 0) {
      reply = keys(request.substr(5));
    } else {
      reply = "none\n";
    }
    if (!write_all(reply)) break;
  }
  // The session is gone before it let the program run: nothing of it runs.
  if (!resumed) TerminateProcess(pi.hProcess, 1);
  return 0;
}
