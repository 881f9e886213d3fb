// What the POSIX terminal layer keeps, shared by its two files: terminal.cpp (output, input,
// repaint) and terminal_signals.cpp (the give-back and the signals that ask for it). Plain
// static storage, written with write(2) and tcsetattr(3) only on the give-back's path, so that
// a signal handler may run it. Not for the programs: they use platform/posix/terminal.h.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace posix_terminal {

// Attribute of a cell written before the program set any: the terminal's own colours.
constexpr int DEFAULT_COLOURS = 0x10000;

// One character cell of the screen: its UTF-8 character (empty: never written) and attribute.
struct cell {
  char utf8[4] = {};
  unsigned char length = 0;
  int attribute = DEFAULT_COLOURS;
};

struct terminal_state {
  int out_fd = 1;
  int in_fd = 0;
  bool out_tty = false;
  bool in_tty = false;

  // Where the next character lands, and the lowest row that received text (-1: none).
  int col = 0;
  int row = 0;
  int lowest_row = -1;
  bool auto_wrap = true;
  bool wrap_pending = false;  // auto-wrap on and the last column was just written

  // What the program asked for, so that a resumed process can ask again.
  bool cursor_visible = true;
  uint16_t attribute = 7;
  bool attribute_set = false;

  // What has to be undone at the give-back.
  volatile sig_atomic_t taken = 0;
  volatile sig_atomic_t sequences_sent = 0;
  bool termios_saved = false;
  struct termios saved_termios {};
  bool handlers_installed = false;

  // Control requests waiting to leave together with the next text.
  char pending[8192];
  size_t pending_length = 0;

  // The first error of a write that did not reach the output (0: none so far).
  int output_error = 0;

  // What the program has written, cell by cell, so that the screen can be drawn again after
  // the shell had the terminal (stop and continue) or the terminal changed its size.
  std::vector<std::vector<cell>> screen;

  // Set by the handlers of SIGCONT and SIGWINCH; the repaint itself happens in the program's
  // own flow (repaint_if_asked), never inside a handler. The pipe wakes a wait for a key.
  volatile sig_atomic_t repaint_asked = 0;
  int wake_pipe[2] = {-1, -1};
};

extern terminal_state terminal;

// Output (terminal.cpp). write_all returns 0 or the error that stopped the write.
int write_all(int fd, const char* data, size_t length);
void send_pending();
// CSI row+1 ; col+1 H into out; its length.
size_t put_cursor_position(char* out, int col, int row);
// The terminal's size; false (and 0 x 0) when it is not a terminal or does not say.
bool query_size(int* cols, int* rows);

// The give-back and the signals (terminal_signals.cpp). give_back_now undoes what the layer
// did to the terminal, once; from_signal: inside a handler, where a control sequence may have
// been cut in half. make_raw sets the saved settings' raw form again. install_handlers catches
// the signals that end or stop the process, and those after which the screen is to be drawn
// again, once.
void give_back_now(bool from_signal);
void make_raw();
void install_handlers();

}  // namespace posix_terminal
