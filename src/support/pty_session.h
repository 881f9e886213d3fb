// The program session on Linux (program_session.h): the program in a real pseudo-terminal, its
// output read back by a terminal emulator (libvterm) as a user's terminal would show it; and
// what only a terminal has: colours, the cursor, the terminal's settings, its size, the bytes
// written and typed, a hang-up, and the ended program's resource usage.
//
// The screen shows the program's output up to some byte, as a terminal does: a pseudo-terminal
// keeps no trace of where one of the program's writes ends, so a read (of what a full pty holds,
// when the program writes faster than it is read) may end inside one, and a text rewritten in
// place may be seen half-written. A screen that shows a line shows everything written before it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "program_session.h"

struct VTerm;
struct VTermScreen;

class pty_session final : public program_session {
 public:
  // A pseudo-terminal of cols x rows. Resize requests of the program (CSI 8 t) are answered by
  // resizing both the emulator and the pty when accept_resize is true, and ignored otherwise.
  pty_session(int cols, int rows, bool accept_resize = true);
  ~pty_session() override;
  pty_session(const pty_session&) = delete;
  pty_session& operator=(const pty_session&) = delete;

  // Starts argv[0] with the pty as controlling terminal and as stdin, stdout and stderr.
  // stdout_path: when not empty, standard output goes to that file instead of the pty.
  bool start(const std::vector<std::string>& argv,
             const std::vector<std::string>& env = {}) override;
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& stdout_path);

  // Writes bytes as typed keys.
  bool send(const std::string& bytes) override;

  void pump(int timeout_ms) override;
  bool wait_for_output(int timeout_ms) override;
  bool wait_until(const std::function<bool()>& cond, int timeout_ms) override;
  bool wait_for_text(int row, int col, const std::string& text, int timeout_ms) override;
  std::string row_text(int row) const override;
  std::string text_at(int row, int col, int length) const override;
  int cols() const override;
  int rows() const override;
  void signal(int sig) override;
  bool wait_exit(int timeout_ms) override;
  bool exited() const override;
  int exit_status() const override;
  int term_signal() const override;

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
};
