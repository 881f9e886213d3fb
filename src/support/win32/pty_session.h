// A program run in a console of its own, as a Windows user meets it, its screen read back
// through the console API. The Windows counterpart of the pseudo-terminal session of
// src/support/pty_session.h, with the same calls where Windows has the same thing, so that
// code which runs a program and reads its screen builds against either.
//
// Why the program's own console and not a pseudo console: drawing_benchmark.exe is a windowed
// program that makes its console itself (AllocConsole), and a windowed program does not take a
// pseudo console handed to it; reading the console a program really shows serves both
// programs, and needs no terminal emulator. A process has one console at a time, so the
// screen is read by a small helper process (console_reader.exe, beside the calling program);
// the caller keeps its own console for its messages. The helper starts the program: a console
// program in the helper's own new console, which outlives the program and keeps the screen of
// one that ends at once; a windowed program, which makes its console itself, without one, and
// attaches to the program's console once it is there.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class pty_session {
 public:
  // cols x rows is what the caller is prepared to read; the program sizes its console itself,
  // and rows()/cols() report the console's size once it shows. accept_resize is kept for the
  // same signature and has no meaning here.
  pty_session(int cols, int rows, bool accept_resize = true);
  ~pty_session();  // ends the program and everything it started if it still runs

  // Starts argv[0] (arguments quoted as the C runtime reads them) in a new console, together
  // with everything it starts in one job that ends when this session does. env: "NAME=value"
  // sets, "NAME" unsets, on top of this process's environment. False when the program or the
  // screen reader could not be started, or could not be put in its job (then nothing of it
  // runs); start_error() says why, in the system's words.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  const std::string& start_error() const;

  // Types bytes (UTF-8) into the program's console: Return for "\r" or "\n", the character's
  // own key otherwise. False when the console was not there to take them.
  bool send(const std::string& bytes);

  // Reads the screen now and then for up to timeout_ms, returning early when nothing changed
  // for a moment (about 200 ms).
  void pump(int timeout_ms);

  // Waits up to timeout_ms for the screen to change or the program to end (looking about four
  // times a second, never spinning). True when the screen changed.
  bool wait_for_output(int timeout_ms);

  // Reads the screen until cond() holds or timeout_ms passed. Returns cond().
  bool wait_until(const std::function<bool()>& cond, int timeout_ms);
  bool wait_for_text(int row, int col, const std::string& text, int timeout_ms);

  // The screen as last read (UTF-8): the console's rows from the top of its buffer to the
  // bottom of its window; cells outside it read as spaces.
  std::string row_text(int row) const;
  std::string text_at(int row, int col, int length) const;
  int cols() const;
  int rows() const;

  // Windows has no signals: any sig ends the program and everything it started at once, and
  // term_signal() then reports sig.
  void signal(int sig);
  DWORD pid() const;

  // Reads the screen until the program ended or timeout_ms passed; true when it ended.
  bool wait_exit(int timeout_ms);
  bool exited() const;       // ended by itself (exit status valid)
  int exit_status() const;   // its exit code
  int term_signal() const;   // the sig of signal() that ended it, 0 if none

  // Processor time (user + kernel) of the program and everything it started, and of the screen
  // reader (work done for the caller).
  double program_processor_seconds() const;
  double reader_processor_seconds() const;
  // The program's peak working set in bytes (0 when the system gives none).
  double program_peak_memory_bytes() const;

  // The screen reader stopped answering: it had reply_limit_ms for a reply and gave none. No
  // more is asked of it; the screen stays as last read, and keys are not taken.
  bool reader_hung() const;

  // Seams for the tests: the job assignment, which the system may refuse; the screen reader's
  // program (empty: console_reader.exe beside this program); how long a reply may take, which
  // bounds every wait on the reader, so that a time limit or a stop is never held up by it.
  static BOOL(WINAPI* assign_to_job)(HANDLE job, HANDLE process);
  static std::wstring reader_program;
  static DWORD reply_limit_ms;
  static DWORD start_limit_ms;  // for the reader's answer to the start

 private:
  HANDLE job_ = nullptr;        // the program and its children
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HANDLE reader_job_ = nullptr; // the screen reader, apart so its time is not the program's
  HANDLE reader_ = nullptr;
  HANDLE to_reader_ = nullptr;
  HANDLE from_reader_ = nullptr;  // our end of a named pipe, read with a time limit
  HANDLE reply_ready_ = nullptr;  // its reads' event
  bool reader_hung_ = false;
  std::string start_error_;
  std::string reader_buffer_;
  std::vector<std::wstring> screen_;
  int cols_ = 0;
  bool ended_ = false;
  int exit_code_ = 0;
  int killed_by_ = 0;
  bool ask_reader(const std::string& request, std::vector<std::string>* lines);
  bool read_line(std::string* line, ULONGLONG deadline);
  bool refuse_start(const char* what);
  bool read_screen();   // true when the screen changed
  void notice_end(DWORD wait_ms);
};
