// A program run as a user meets it, its screen read back as the user sees it: what both systems
// promise. Each system's session adds what only it has, in a header of its own:
//
// On Linux (pty_session.h, pty_session.cpp) the program runs in a real pseudo-terminal, its
// output read back by a terminal emulator (libvterm), as a user's terminal would show it.
//
// On Windows (win32/console_session.h, win32/console_session.cpp) the program runs in a console
// of its own, its screen read back through the console API. Why the program's own console and
// not a pseudo console: drawing_benchmark.exe is a windowed program that makes its console
// itself (AllocConsole), and a windowed program does not take a pseudo console handed to it;
// reading the console a program really shows serves both programs, and needs no terminal
// emulator. A process has one console at a time, so the screen is read by a small helper
// process (console_reader.exe, beside the calling program); the caller keeps its own console
// for its messages. The helper starts the program: a console program in the helper's own new
// console, which outlives the program and keeps the screen of one that ends at once; a
// windowed program, which makes its console itself, without one, and attaches to the program's
// console once it is there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class program_session {
 public:
  // Ends the program if it still runs (on Windows with everything it started).
  virtual ~program_session() = default;

  // Starts argv[0] (on Windows its arguments quoted as the C runtime reads them). env:
  // "NAME=value" sets, "NAME" unsets, on top of this process's environment. False when the
  // program could not be started: on Linux errno says why, on Windows start_error() (see
  // win32/console_session.h).
  virtual bool start(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {}) = 0;

  // Types bytes (UTF-8) as keys. False when they could not be handed on (on Windows: no console
  // was there to take them; on Linux: the pseudo-terminal is gone).
  virtual bool send(const std::string& bytes) = 0;

  // Reads what the program shows for up to timeout_ms, returning early when nothing more
  // arrives for a moment (about 200 ms on Windows, where the screen is read now and then).
  virtual void pump(int timeout_ms) = 0;

  // Waits up to timeout_ms for output (never spinning), reads what arrived and notices the
  // program's end. True when something arrived (on Windows: the screen changed). For watching
  // a long run.
  virtual bool wait_for_output(int timeout_ms) = 0;

  // Pumps until cond() holds or timeout_ms passed. Returns cond().
  virtual bool wait_until(const std::function<bool()>& cond, int timeout_ms) = 0;
  // Shortcut: until text_at(row, col, text's length) == text.
  virtual bool wait_for_text(int row, int col, const std::string& text, int timeout_ms) = 0;

  // Screen contents (UTF-8) as last read; empty cells, and on Windows cells outside the
  // console's rows from the top of its buffer to the bottom of its window, read as spaces.
  virtual std::string row_text(int row) const = 0;
  virtual std::string text_at(int row, int col, int length) const = 0;
  virtual int cols() const = 0;
  virtual int rows() const = 0;

  // Linux: sends sig to the program. Windows has no signals: any sig ends the program and
  // everything it started at once, and term_signal() then reports sig.
  virtual void signal(int sig) = 0;

  // Pumps until the program ended or timeout_ms passed; true when it ended.
  virtual bool wait_exit(int timeout_ms) = 0;
  virtual bool exited() const = 0;      // ended by itself (exit status valid)
  virtual int exit_status() const = 0;  // its exit status
  virtual int term_signal() const = 0;  // the signal that ended it, 0 if none
};

// The session of this system (a pty_session on Linux, a console_session on Windows) with a
// screen of cols x rows. Linux: the pseudo-terminal's size, and resize requests of the program
// (CSI 8 t) are answered by resizing both the emulator and the pty when accept_resize is true,
// ignored otherwise. Windows: what the caller is prepared to read; the program sizes its
// console itself, and rows()/cols() report the console's size once it shows; accept_resize has
// no meaning there.
std::unique_ptr<program_session> make_program_session(int cols, int rows,
                                                      bool accept_resize = true);
