// A program run as a user meets it, its screen read back as the user sees it: a pseudo-terminal
// session on Linux, a console session on Windows.
//
// On Linux (pty_session.cpp) the program runs in a real pseudo-terminal, its output read back
// by a terminal emulator (libvterm), as a user's terminal would show it.
//
// On Windows (win32/console_session.cpp) the program runs in a console of its own, its screen
// read back through the console API. Why the program's own console and not a pseudo console:
// drawing_benchmark.exe is a windowed program that makes its console itself (AllocConsole),
// and a windowed program does not take a pseudo console handed to it; reading the console a
// program really shows serves both programs, and needs no terminal emulator. A process has one
// console at a time, so the screen is read by a small helper process (console_reader.exe,
// beside the calling program); the caller keeps its own console for its messages. The helper
// starts the program: a console program in the helper's own new console, which outlives the
// program and keeps the screen of one that ends at once; a windowed program, which makes its
// console itself, without one, and attaches to the program's console once it is there.
//
// The calls both systems have come first; each system's own calls follow.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#else
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#endif

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
struct VTerm;
struct VTermScreen;
#endif

class program_session {
 public:
  // A screen of cols x rows.
  // Linux: the pseudo-terminal's size. Resize requests of the program (CSI 8 t) are answered by
  // resizing both the emulator and the pty when accept_resize is true, and ignored otherwise.
  // Windows: what the caller is prepared to read; the program sizes its console itself, and
  // rows()/cols() report the console's size once it shows. accept_resize has no meaning there.
  program_session(int cols, int rows, bool accept_resize = true);
  // Ends the program if it still runs (on Windows with everything it started).
  ~program_session();

  // Reads what the program shows for up to timeout_ms, returning early when nothing more
  // arrives for a moment (about 200 ms on Windows, where the screen is read now and then).
  void pump(int timeout_ms);

  // Waits up to timeout_ms for output (never spinning), reads what arrived and notices the
  // program's end. True when something arrived (on Windows: the screen changed). For watching
  // a long run.
  bool wait_for_output(int timeout_ms);

  // Pumps until cond() holds or timeout_ms passed. Returns cond().
  bool wait_until(const std::function<bool()>& cond, int timeout_ms);
  // Shortcut: until text_at(row, col, text's length) == text.
  bool wait_for_text(int row, int col, const std::string& text, int timeout_ms);

  // Screen contents (UTF-8) as last read; empty cells, and on Windows cells outside the
  // console's rows from the top of its buffer to the bottom of its window, read as spaces.
  std::string row_text(int row) const;
  std::string text_at(int row, int col, int length) const;
  int cols() const;
  int rows() const;

  // Linux: sends sig to the program. Windows has no signals: any sig ends the program and
  // everything it started at once, and term_signal() then reports sig.
  void signal(int sig);

  // Pumps until the program ended or timeout_ms passed; true when it ended.
  bool wait_exit(int timeout_ms);
  bool exited() const;        // ended by itself (exit status valid)
  int exit_status() const;    // its exit status
  int term_signal() const;    // the signal that ended it, 0 if none

#ifndef _WIN32
  // Starts argv[0] with the pty as controlling terminal and as stdin, stdout and stderr.
  // env: "NAME=value" sets, "NAME" unsets, on top of this process's environment.
  // stdout_path: when not empty, standard output goes to that file instead of the pty.
  // Returns false when the program could not be started, with errno saying why.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& stdout_path = "");

  // Writes bytes as typed keys.
  void send(const std::string& bytes);

  // Writes bytes onto the terminal as another program would (a shell, a message): they reach
  // the screen beside the program's own output.
  void write_to_terminal(const std::string& bytes);

  // The user resizes the terminal: the emulator and the pty take the new size, and the
  // program's foreground process group gets SIGWINCH.
  void resize(int cols, int rows);

  // Console colour number (0..15, blue 1 green 2 red 4 bright 8) of a cell; -1 for the
  // terminal's default colour, -2 for a colour outside the 16 (256-colour index or RGB).
  int fg_at(int row, int col) const;
  int bg_at(int row, int col) const;

  // Colours the next text would be written in (after the program's last SGR); -1 default.
  int pen_fg() const;
  int pen_bg() const;

  bool cursor_visible() const;
  int cursor_row() const;
  int cursor_col() const;

  // The pty's terminal settings as the program left them (tcgetattr on the master side).
  struct termios pty_termios() const;
  // Every byte the program wrote to the pty.
  const std::string& raw_output() const;
  // Typed bytes that nobody has read yet: what the shell would get next. Takes them out of
  // the pty's input queue; call it after the program ended.
  std::string take_unread_input();

  // The terminal goes away (its window closed, the connection dropped): the program's reads
  // and writes on it fail from now on. The screen stays as it was for reading.
  void hang_up();

  pid_t pid() const;

  // What the ended program used (wait4): its peak resident memory and its processor time.
  // Null until it has ended and been waited for.
  const struct rusage* resource_usage() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // held open so the child's last output is never lost to a hang-up
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  struct rusage usage_ {};
  bool accept_resize_ = true;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string raw_;
  void feed(const char* bytes, size_t n);
  bool read_some(int wait_ms);  // one poll + read; true when bytes arrived
  void reap(bool block);
  void resize_requested(int rows, int cols);
  friend struct pty_session_callbacks;
#else
  // Starts argv[0] (arguments quoted as the C runtime reads them) in a new console, together
  // with everything it starts in one job that ends when this session does. env: "NAME=value"
  // sets, "NAME" unsets, on top of this process's environment. False when the program or the
  // screen reader could not be started, or could not be put in its job (then nothing of it
  // runs); start_error() says why, in the system's words. After a start that succeeded only on
  // a later try (under Wine, see console_session.cpp), start_error() names the failed tries.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  const std::string& start_error() const;

  // Types bytes (UTF-8) into the program's console: Return for "\r" or "\n", the character's
  // own key otherwise. False when the console was not there to take them.
  bool send(const std::string& bytes);

  DWORD pid() const;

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
#endif
};
