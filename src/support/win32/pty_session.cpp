// The program in a console of its own, read by console_reader.exe; see pty_session.h.
#include "pty_session.h"

#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "executable_folder.h"
#include "support/win32/wide_text.h"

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

std::wstring reader_path() { return executable_folder() + L"console_reader.exe"; }

double seconds(const FILETIME& t) {
  return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double process_seconds(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!process || !GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return seconds(kernel) + seconds(user);
}

}  // namespace

pty_session::pty_session(int cols, int rows, bool) : cols_(cols) {
  screen_.assign(size_t(std::max(rows, 0)), std::wstring());
}

pty_session::~pty_session() {
  if (process_ && !ended_) TerminateJobObject(job_, 1);
  // Closing its requests ends the reader; its job makes sure.
  for (HANDLE h : {to_reader_, from_reader_, reader_, reader_job_, process_, job_})
    if (h) CloseHandle(h);
}

bool pty_session::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  if (process_ || argv.empty() || argv[0].empty()) return false;
  job_ = job_ending_with_its_handle();
  reader_job_ = job_ending_with_its_handle();
  if (!job_ || !reader_job_) return false;

  std::wstring line = command_line(argv);
  std::wstring block = environment_block(env);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Suspended until it is in its job, so that nothing it starts escapes the job.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                      &block[0], nullptr, &si, &pi))
    return false;
  AssignProcessToJobObject(job_, pi.hProcess);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;

  // The reader's pipes: only its own ends are inherited.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE request_read = nullptr, reply_write = nullptr;
  bool reader_ok = CreatePipe(&request_read, &to_reader_, &inherit, 0) &&
                   CreatePipe(&from_reader_, &reply_write, &inherit, 0);
  if (reader_ok) {
    SetHandleInformation(to_reader_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_reader_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW rsi{};
    rsi.cb = sizeof rsi;
    rsi.dwFlags = STARTF_USESTDHANDLES;
    rsi.hStdInput = request_read;
    rsi.hStdOutput = reply_write;
    rsi.hStdError = nullptr;
    std::wstring reader_line = quoted(reader_path()) + L" " + std::to_wstring(pid_);
    PROCESS_INFORMATION rpi{};
    reader_ok = CreateProcessW(nullptr, &reader_line[0], nullptr, nullptr, TRUE,
                               DETACHED_PROCESS | CREATE_SUSPENDED, nullptr, nullptr, &rsi, &rpi);
    if (reader_ok) {
      AssignProcessToJobObject(reader_job_, rpi.hProcess);
      ResumeThread(rpi.hThread);
      CloseHandle(rpi.hThread);
      reader_ = rpi.hProcess;
    }
  }
  if (request_read) CloseHandle(request_read);
  if (reply_write) CloseHandle(reply_write);
  if (!reader_ok) {
    // A program whose screen cannot be read is not run at all.
    TerminateJobObject(job_, 1);
    CloseHandle(pi.hThread);
    ended_ = true;
    killed_by_ = 0;
    exit_code_ = 1;
    return false;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return true;
}

bool pty_session::read_line(std::string* line) {
  for (;;) {
    const size_t nl = reader_buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = reader_buffer_.substr(0, nl);
      reader_buffer_.erase(0, nl + 1);
      return true;
    }
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(from_reader_, buf, sizeof buf, &n, nullptr) || n == 0) return false;
    reader_buffer_.append(buf, n);
  }
}

bool pty_session::ask_reader(const std::string& request, std::vector<std::string>* lines) {
  if (!to_reader_) return false;
  const std::string text = request + "\n";
  DWORD n = 0;
  std::string head;
  if (!WriteFile(to_reader_, text.data(), DWORD(text.size()), &n, nullptr) || !read_line(&head))
    return false;
  if (head == "ok") return true;
  int rows = 0, cols = 0;
  if (std::sscanf(head.c_str(), "screen %d %d", &rows, &cols) != 2 || !lines) return false;
  lines->assign(1, std::to_string(cols));
  for (int r = 0; r < rows; ++r) {
    std::string row;
    if (!read_line(&row)) return false;
    lines->push_back(row);
  }
  return true;
}

bool pty_session::read_screen() {
  std::vector<std::string> lines;
  if (!ask_reader("screen", &lines)) return false;
  std::vector<std::wstring> now;
  for (size_t i = 1; i < lines.size(); ++i) now.push_back(wide(lines[i]));
  cols_ = std::stoi(lines[0]);
  if (now == screen_) return false;
  screen_.swap(now);
  return true;
}

void pty_session::notice_end(DWORD wait_ms) {
  if (ended_ || !process_) return;
  if (WaitForSingleObject(process_, wait_ms) != WAIT_OBJECT_0) return;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  exit_code_ = int(code);
  ended_ = true;
}

bool pty_session::send(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return ask_reader("keys " + hex, nullptr);
}

bool pty_session::wait_for_output(int timeout_ms) {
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

void pty_session::pump(int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(timeout_ms, 0));
  while (GetTickCount64() < deadline) {
    const int left = int(deadline - GetTickCount64());
    if (!wait_for_output(std::min(left, 200))) break;
  }
}

bool pty_session::wait_until(const std::function<bool()>& cond, int timeout_ms) {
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

bool pty_session::wait_for_text(int row, int col, const std::string& text, int timeout_ms) {
  const int length = int(wide(text).size());
  return wait_until([&] { return text_at(row, col, length) == text; }, timeout_ms);
}

std::string pty_session::text_at(int row, int col, int length) const {
  std::wstring out;
  for (int c = col; c < col + length; ++c) {
    const std::wstring* line = row >= 0 && size_t(row) < screen_.size() ? &screen_[size_t(row)]
                                                                       : nullptr;
    out += line && c >= 0 && size_t(c) < line->size() ? (*line)[size_t(c)] : L' ';
  }
  return utf8(out);
}

std::string pty_session::row_text(int row) const { return text_at(row, 0, cols_); }

int pty_session::cols() const { return cols_; }
int pty_session::rows() const { return int(screen_.size()); }

void pty_session::signal(int sig) {
  if (!process_ || ended_) return;
  TerminateJobObject(job_, 1);
  WaitForSingleObject(process_, 5000);
  notice_end(0);
  if (ended_) killed_by_ = sig;
}

DWORD pty_session::pid() const { return pid_; }

bool pty_session::wait_exit(int timeout_ms) {
  notice_end(DWORD(std::max(timeout_ms, 0)));
  read_screen();
  return ended_;
}

bool pty_session::exited() const { return ended_ && killed_by_ == 0; }
int pty_session::exit_status() const { return exit_code_; }
int pty_session::term_signal() const { return killed_by_; }

double pty_session::program_processor_seconds() const {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  double job = 0;
  if (job_ && QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info,
                                        sizeof info, nullptr))
    job = double(info.TotalUserTime.QuadPart + info.TotalKernelTime.QuadPart) / 1e7;
  // Where the job keeps no account (Wine), the program's own time is the best there is.
  return std::max(job, process_seconds(process_));
}

double pty_session::reader_processor_seconds() const { return process_seconds(reader_); }

double pty_session::program_peak_memory_bytes() const {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!process_ || !K32GetProcessMemoryInfo(process_, &counters, sizeof counters)) return 0;
  return double(counters.PeakWorkingSetSize);
}
