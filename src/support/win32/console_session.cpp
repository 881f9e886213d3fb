// The program session on Windows: the program in a console of its own, read by
// console_reader.exe; see console_session.h.
#include "console_session.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>

#include "executable_folder.h"
#include "process_start.h"
#include "platform/win32/wide_text.h"

namespace {

// One argument as the C runtime splits a command line: quoted when it holds blanks or quotes,
// backslashes doubled only where they stand before a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t ch : arg) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += ch;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + quoted(wide(a));
  return line;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towupper(x) == std::towupper(y);
         });
}

// This process's environment with the changes of env applied, as a block for CreateProcessW.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> vars;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  auto name_of = [](const std::wstring& v) {
    // Names like "=C:" (the current folder of a drive) start with the '='.
    const size_t eq = v.find(L'=', 1);
    return v.substr(0, eq);
  };
  for (const std::string& change : env) {
    const std::wstring w = wide(change);
    const std::wstring name = name_of(w);
    vars.erase(std::remove_if(vars.begin(), vars.end(),
                              [&](const std::wstring& v) { return same_name(name_of(v), name); }),
               vars.end());
    if (w.find(L'=', 1) != std::wstring::npos) vars.push_back(w);
  }
  std::wstring out;
  for (const std::wstring& v : vars) out += v + L'\0';
  return out + L'\0';
}

HANDLE job_ending_with_its_handle() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// Whether the program file is a console program (its image's subsystem); a windowed program,
// or one whose file cannot be read here, makes or finds its console itself.
bool console_subsystem(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char head[4096];
  DWORD n = 0;
  const bool read = ReadFile(file, head, sizeof head, &n, nullptr) != 0;
  CloseHandle(file);
  if (!read || n < 0x40 || head[0] != 'M' || head[1] != 'Z') return false;
  const uint32_t pe = uint32_t(head[0x3c]) | uint32_t(head[0x3d]) << 8 |
                      uint32_t(head[0x3e]) << 16 | uint32_t(head[0x3f]) << 24;
  // "PE\0\0", the file header (20 bytes), then the optional header: its subsystem at 68.
  const uint64_t subsystem_at = uint64_t(pe) + 4 + 20 + 68;
  if (subsystem_at + 2 > n || std::memcmp(head + pe, "PE\0\0", 4) != 0) return false;
  return (head[subsystem_at] | head[subsystem_at + 1] << 8) == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

std::wstring reader_path() {
  return console_session::reader_program.empty() ? executable_folder() + L"console_reader.exe"
                                             : console_session::reader_program;
}

// The system's words for the last error, with its number.
std::string system_reason() { return system_error_text(GetLastError()); }

// The reader's replies come through a named pipe, whose end here is read with a time limit
// (an anonymous pipe's read cannot be given one). theirs is inheritable, for the reader.
bool reply_pipe(HANDLE* ours, HANDLE* theirs) {
  static LONG serial = 0;
  const std::wstring name = L"\\\\.\\pipe\\benchmark-report-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&serial));
  *ours = CreateNamedPipeW(name.c_str(),
                           PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  if (*ours == INVALID_HANDLE_VALUE) {
    *ours = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  *theirs = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (*theirs == INVALID_HANDLE_VALUE) {
    *theirs = nullptr;
    return false;
  }
  return true;
}

double seconds(const FILETIME& t) {
  return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double process_seconds(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!process || !GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return seconds(kernel) + seconds(user);
}

// Ends what the process started: the processes that name it as their parent and began after
// it (while its handle is held, no other process has its number). A screen reader that gave no
// answer to the start may have left the program suspended, in no job.
void end_started_by(HANDLE parent) {
  const DWORD parent_id = GetProcessId(parent);
  FILETIME parent_began, unused[3];
  if (!parent_id || !GetProcessTimes(parent, &parent_began, &unused[0], &unused[1], &unused[2]))
    return;
  HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (all == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(all, &entry); more; more = Process32NextW(all, &entry)) {
    if (entry.th32ParentProcessID != parent_id || entry.th32ProcessID == parent_id) continue;
    HANDLE child = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               entry.th32ProcessID);
    if (!child) continue;
    FILETIME began;
    if (GetProcessTimes(child, &began, &unused[0], &unused[1], &unused[2]) &&
        CompareFileTime(&began, &parent_began) >= 0)
      TerminateProcess(child, 1);
    CloseHandle(child);
  }
  CloseHandle(all);
}

}  // namespace

BOOL(WINAPI* console_session::assign_to_job)(HANDLE, HANDLE) = AssignProcessToJobObject;
std::wstring console_session::reader_program;
DWORD console_session::reply_limit_ms = 1500;
DWORD console_session::start_limit_ms = 20000;

std::unique_ptr<program_session> make_program_session(int cols, int rows, bool) {
  return std::make_unique<console_session>(cols, rows);
}

console_session::console_session(int cols, int rows) : cols_(cols) {
  screen_.assign(size_t(std::max(rows, 0)), std::wstring());
}

console_session::~console_session() {
  if (process_ && !ended_) TerminateJobObject(job_, 1);
  // Closing its requests ends the reader; its job makes sure.
  for (HANDLE h : {to_reader_, from_reader_, reply_ready_, reader_, reader_job_, process_, job_})
    if (h) CloseHandle(h);
}

const std::string& console_session::start_error() const { return start_error_; }

bool console_session::refuse_start(const char* what) {
  start_error_ = what ? std::string(what) + ": " + system_reason() : system_reason();
  return false;
}

bool console_session::start(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env) {
  if (process_ || argv.empty() || argv[0].empty()) {
    start_error_ = process_ ? "already started" : "no program named";
    return false;
  }
  job_ = job_ending_with_its_handle();
  reader_job_ = job_ending_with_its_handle();
  if (!job_ || !reader_job_) return refuse_start("cannot make a job");
  reply_ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!reply_ready_) return refuse_start("cannot make an event");
  std::string retried;
  if (!start_reader(argv, env, &retried)) return false;
  // Its answer: the program, suspended until it is in its job, so that nothing it starts
  // escapes the job.
  std::string answer;
  if (!read_line(&answer, GetTickCount64() + start_limit_ms)) {
    start_error_ = reader_hung_ ? "the screen reader did not answer" : "the screen reader ended";
    end_started_by(reader_);
    TerminateProcess(reader_, 1);  // not in its job yet
    return false;
  }
  return take_program(answer, retried);
}

// The reader, with its pipes (only its own ends inherited), started with the program's
// environment, which the program takes over. The reader starts the program: a console program
// in the reader's new console, which outlives the program, so that the screen of a program
// that ends at once is still there to read.
bool console_session::start_reader(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env, std::string* retried) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE request_read = nullptr, reply_write = nullptr;
  if (!CreatePipe(&request_read, &to_reader_, &inherit, 0) ||
      !reply_pipe(&from_reader_, &reply_write)) {
    refuse_start("cannot make the screen reader's pipes");
    if (request_read) CloseHandle(request_read);
    if (reply_write) CloseHandle(reply_write);
    return false;
  }
  SetHandleInformation(to_reader_, HANDLE_FLAG_INHERIT, 0);
  const bool console_program = console_subsystem(wide(argv[0]));
  std::wstring reader_line = quoted(reader_path()) +
                             (console_program ? L" --start console " : L" --start window ") +
                             command_line(argv);
  std::wstring block = environment_block(env);
  STARTUPINFOW rsi{};
  rsi.cb = sizeof rsi;
  rsi.dwFlags = STARTF_USESTDHANDLES;
  rsi.hStdInput = request_read;
  rsi.hStdOutput = reply_write;
  rsi.hStdError = nullptr;
  PROCESS_INFORMATION rpi{};
  // Tried again where Wine failed to make the process (process_start.h), and noted.
  const bool reader_started = start_process(
      [&] {
        return CreateProcessW(nullptr, &reader_line[0], nullptr, nullptr, TRUE,
                              (console_program ? CREATE_NEW_CONSOLE : DETACHED_PROCESS) |
                                  CREATE_UNICODE_ENVIRONMENT,
                              &block[0], nullptr, &rsi, &rpi) != 0;
      },
      retried);
  if (!reader_started) {
    const DWORD code = GetLastError();
    if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) &&
        GetFileAttributesW(reader_path().c_str()) == INVALID_FILE_ATTRIBUTES) {
      // The report was copied without its helper: say which file is missing and where.
      start_error_ = "cannot start the screen reader: " + utf8(reader_path()) +
                     " is missing; console_reader.exe must be in the same folder as the "
                     "report, as the zip unpacks it";
    } else {
      SetLastError(code);
      refuse_start("cannot start the screen reader");
    }
  }
  CloseHandle(request_read);
  CloseHandle(reply_write);
  if (!reader_started) return false;
  CloseHandle(rpi.hThread);
  reader_ = rpi.hProcess;
  return true;
}

// The reader's answer to the start ("started PID", "failed CODE CALL"): the program taken into
// its job and let run, or the start refused with why.
bool console_session::take_program(const std::string& answer, std::string retried) {
  unsigned long number = 0;
  int call_at = 0;
  if (std::sscanf(answer.c_str(), "failed %lu %n", &number, &call_at) == 1) {
    // The reader names the call that failed after its code.
    const std::string call = call_at > 0 ? answer.substr(size_t(call_at)) : "";
    SetLastError(DWORD(number));
    return refuse_start(call.empty() ? nullptr : call.c_str());
  }
  if (std::sscanf(answer.c_str(), "started %lu", &number) != 1) {
    start_error_ = "the screen reader answered \"" + answer + "\"";
    end_started_by(reader_);
    TerminateProcess(reader_, 1);
    return false;
  }
  pid_ = DWORD(number);
  // Failed tries that were tried again are kept for the record, though the start succeeded.
  const size_t retry_at = answer.find(" retried ");
  if (retry_at != std::string::npos) retried += answer.substr(retry_at);
  if (!retried.empty()) start_error_ = "started after failed tries:" + retried;
  // The reader holds the program's handle, so the number is the program's while it lives.
  process_ = OpenProcess(PROCESS_TERMINATE | PROCESS_SET_QUOTA | SYNCHRONIZE |
                             PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION,
                         FALSE, pid_);
  // Outside its job a time limit or a stop could not end what it starts: it does not run.
  const char* failed = !process_                            ? "cannot open it"
                       : !assign_to_job(job_, process_)      ? "cannot put it in a job"
                       : !assign_to_job(reader_job_, reader_) ? "cannot put the screen reader in a job"
                                                             : nullptr;
  if (failed) {
    refuse_start(failed);
    if (process_) TerminateProcess(process_, 1);
    TerminateProcess(reader_, 1);
    ended_ = true;
    exit_code_ = 1;
    return false;
  }
  if (!ask_reader("resume", nullptr)) {
    start_error_ = "the screen reader did not let it run";
    TerminateJobObject(job_, 1);
    ended_ = true;
    exit_code_ = 1;
    return false;
  }
  return true;
}

bool console_session::read_line(std::string* line, ULONGLONG deadline) {
  for (;;) {
    const size_t nl = reader_buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = reader_buffer_.substr(0, nl);
      reader_buffer_.erase(0, nl + 1);
      return true;
    }
    char buf[4096];
    DWORD n = 0;
    OVERLAPPED read{};
    read.hEvent = reply_ready_;
    if (!ReadFile(from_reader_, buf, sizeof buf, nullptr, &read)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;  // the reader has ended
      const ULONGLONG now = GetTickCount64();
      if (WaitForSingleObject(reply_ready_, now < deadline ? DWORD(deadline - now) : 0) !=
          WAIT_OBJECT_0) {
        CancelIo(from_reader_);
        // The read ends now, cancelled, or with what came in meanwhile.
        if (!GetOverlappedResult(from_reader_, &read, &n, TRUE) || n == 0) {
          reader_hung_ = true;
          return false;
        }
        reader_buffer_.append(buf, n);
        continue;
      }
    }
    if (!GetOverlappedResult(from_reader_, &read, &n, FALSE) || n == 0) return false;
    reader_buffer_.append(buf, n);
  }
}

bool console_session::reader_hung() const { return reader_hung_; }

bool console_session::ask_reader(const std::string& request, std::vector<std::string>* lines) {
  if (!to_reader_ || reader_hung_) return false;
  const std::string text = request + "\n";
  DWORD n = 0;
  std::string head;
  // One limit for the whole reply, so that no wait on the reader outlasts it.
  const ULONGLONG deadline = GetTickCount64() + reply_limit_ms;
  if (!WriteFile(to_reader_, text.data(), DWORD(text.size()), &n, nullptr) ||
      !read_line(&head, deadline))
    return false;
  if (head == "ok") return true;
  int rows = 0, cols = 0;
  if (std::sscanf(head.c_str(), "screen %d %d", &rows, &cols) != 2 || !lines) return false;
  lines->assign(1, std::to_string(cols));
  for (int r = 0; r < rows; ++r) {
    std::string row;
    if (!read_line(&row, deadline)) return false;
    lines->push_back(row);
  }
  return true;
}

bool console_session::read_screen() {
  std::vector<std::string> lines;
  if (!ask_reader("screen", &lines)) return false;
  std::vector<std::wstring> now;
  for (size_t i = 1; i < lines.size(); ++i) now.push_back(wide(lines[i]));
  cols_ = std::stoi(lines[0]);
  if (now == screen_) return false;
  screen_.swap(now);
  return true;
}

void console_session::notice_end(DWORD wait_ms) {
  if (ended_ || !process_) return;
  if (WaitForSingleObject(process_, wait_ms) != WAIT_OBJECT_0) return;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  exit_code_ = int(code);
  ended_ = true;
}

bool console_session::send(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return ask_reader("keys " + hex, nullptr);
}

bool console_session::wait_for_output(int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(timeout_ms, 0));
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    // The console tells nobody when it changes: look about four times a second, sleeping
    // on the program's handle in between so that its end is seen at once.
    const DWORD step = DWORD(std::min<ULONGLONG>(250, deadline > now ? deadline - now : 0));
    const bool was_running = process_ && !ended_;
    if (was_running) {
      notice_end(step);
    } else if (step > 0) {
      Sleep(step);
    }
    if (read_screen()) return true;
    if (was_running && ended_) return false;  // its last screen was just read
    if (GetTickCount64() >= deadline) return false;
  }
}

void console_session::pump(int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(timeout_ms, 0));
  while (GetTickCount64() < deadline) {
    const int left = int(deadline - GetTickCount64());
    if (!wait_for_output(std::min(left, 200))) break;
  }
}

bool console_session::wait_until(const std::function<bool()>& cond, int timeout_ms) {
  read_screen();
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(timeout_ms, 0));
  while (!cond()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    if (ended_) {
      // Nothing changes any more but what was still on its way.
      read_screen();
      break;
    }
    wait_for_output(int(std::min<ULONGLONG>(100, deadline - now)));
  }
  return cond();
}

bool console_session::wait_for_text(int row, int col, const std::string& text, int timeout_ms) {
  const int length = int(wide(text).size());
  return wait_until([&] { return text_at(row, col, length) == text; }, timeout_ms);
}

std::string console_session::text_at(int row, int col, int length) const {
  std::wstring out;
  for (int c = col; c < col + length; ++c) {
    const std::wstring* line = row >= 0 && size_t(row) < screen_.size() ? &screen_[size_t(row)]
                                                                       : nullptr;
    out += line && c >= 0 && size_t(c) < line->size() ? (*line)[size_t(c)] : L' ';
  }
  return utf8(out);
}

std::string console_session::row_text(int row) const { return text_at(row, 0, cols_); }

int console_session::cols() const { return cols_; }
int console_session::rows() const { return int(screen_.size()); }

void console_session::signal(int sig) {
  if (!process_ || ended_) return;
  TerminateJobObject(job_, 1);
  WaitForSingleObject(process_, 5000);
  notice_end(0);
  if (ended_) killed_by_ = sig;
}

DWORD console_session::pid() const { return pid_; }

bool console_session::wait_exit(int timeout_ms) {
  notice_end(DWORD(std::max(timeout_ms, 0)));
  read_screen();
  return ended_;
}

bool console_session::exited() const { return ended_ && killed_by_ == 0; }
int console_session::exit_status() const { return exit_code_; }
int console_session::term_signal() const { return killed_by_; }

double console_session::program_processor_seconds() const {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  double job = 0;
  if (job_ && QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info,
                                        sizeof info, nullptr))
    job = double(info.TotalUserTime.QuadPart + info.TotalKernelTime.QuadPart) / 1e7;
  // Where the job keeps no account (Wine), the program's own time is the best there is.
  return std::max(job, process_seconds(process_));
}

double console_session::reader_processor_seconds() const { return process_seconds(reader_); }

double console_session::program_peak_memory_bytes() const {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!process_ || !K32GetProcessMemoryInfo(process_, &counters, sizeof counters)) return 0;
  return double(counters.PeakWorkingSetSize);
}
