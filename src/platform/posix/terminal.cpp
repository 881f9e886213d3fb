// The terminal layer on a POSIX terminal: ANSI control sequences out, termios raw keys in.
//
// Implements: platform/posix/terminal.h (a key source for platform/console_keys.h).
// Depends on: termios, POSIX signals, a terminal that understands ANSI control sequences.
// Cannot: make the terminal window larger than its user lets it be (the size request may be
//   ignored), or show a character wider than one column as such: every character is counted
//   as one column.
//
// Everything the give-back needs is kept in plain static storage (terminal_state.h) and written
// with write(2) and tcsetattr(3) only, so the same code serves a normal end and a signal
// handler (terminal_signals.cpp).
#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/posix/terminal_state.h"

using namespace posix_terminal;

namespace posix_terminal {

terminal_state terminal;

// ---- output -------------------------------------------------------------------------------

// Returns 0, or the error that stopped the write (a closed terminal or pipe, a full disk):
// nothing more of it can be shown.
int write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// Output of the program's own flow: a failure is remembered, so the end can report that the
// results did not reach the user.
void write_output(const char* data, size_t length) {
  int error = write_all(terminal.out_fd, data, length);
  if (error != 0 && terminal.output_error == 0) terminal.output_error = error;
}

void send_pending() {
  if (terminal.pending_length == 0) return;
  write_output(terminal.pending, terminal.pending_length);
  terminal.pending_length = 0;
}

void queue(const char* data, size_t length) {
  if (terminal.pending_length + length > sizeof terminal.pending) send_pending();
  if (length > sizeof terminal.pending) {
    write_output(data, length);
    return;
  }
  std::memcpy(terminal.pending + terminal.pending_length, data, length);
  terminal.pending_length += length;
}

// Appends the decimal digits of a non-negative value; no library call, so that the signal path
// can use it too.
size_t put_number(char* out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return static_cast<size_t>(n);
}

// Builds CSI row+1 ; col+1 H.
size_t put_cursor_position(char* out, int col, int row) {
  size_t n = 0;
  out[n++] = '\x1b';
  out[n++] = '[';
  n += put_number(out + n, row + 1);
  out[n++] = ';';
  n += put_number(out + n, col + 1);
  out[n++] = 'H';
  return n;
}

void queue_control(const char* text) {
  if (!terminal.out_tty) return;
  terminal.sequences_sent = 1;
  queue(text, std::strlen(text));
}

// Console colour bits are blue 1, green 2, red 4; ANSI indexes are red 1, green 2, blue 4.
int ansi_index(int console_colour) {
  return (console_colour & 2) | ((console_colour & 1) << 2) | ((console_colour & 4) >> 2);
}

size_t put_attribute(char* out, uint16_t attribute) {
  int fg = attribute & 15;
  int bg = (attribute >> 4) & 15;
  size_t n = 0;
  out[n++] = '\x1b';
  out[n++] = '[';
  out[n++] = '0';
  out[n++] = ';';
  n += put_number(out + n, (fg & 8 ? 90 : 30) + ansi_index(fg));
  out[n++] = ';';
  n += put_number(out + n, (bg & 8 ? 100 : 40) + ansi_index(bg));
  if (attribute & 0x4000) {
    out[n++] = ';';
    out[n++] = '7';
  }
  if (attribute & 0x8000) {
    out[n++] = ';';
    out[n++] = '4';
  }
  out[n++] = 'm';
  return n;
}

bool query_size(int* cols, int* rows) {
  struct winsize ws {};
  if (!terminal.out_tty || ioctl(terminal.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    *cols = 0;
    *rows = 0;
    return false;
  }
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

}  // namespace posix_terminal

namespace {

// ---- repaint, in the program's own flow ---------------------------------------------------

void drain_wake_pipe() {
  if (terminal.wake_pipe[0] < 0) return;
  char buffer[64];
  while (::read(terminal.wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void append_position(std::string& out, int col, int row) {
  char buffer[32];
  out.append(buffer, put_cursor_position(buffer, col, row));
}

void append_attribute(std::string& out, uint16_t attribute) {
  char buffer[32];
  out.append(buffer, put_attribute(buffer, attribute));
}

// Draws the screen again from what the program wrote, then sets up the cursor, the colours and
// the wrap mode as the program had them. One write, so the screen changes at once.
void repaint_if_asked() {
  if (!terminal.repaint_asked) return;
  terminal.repaint_asked = 0;
  drain_wake_pipe();
  if (!terminal.taken || !terminal.out_tty || !terminal.sequences_sent) return;
  int cols = 0, rows = 0;
  if (!query_size(&cols, &rows)) return;

  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  out += terminal.auto_wrap ? "\x1b[?7h" : "\x1b[?7l";
  out += terminal.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
  int current = -1;
  for (int r = 0; r < rows && r < static_cast<int>(terminal.screen.size()); ++r) {
    const std::vector<cell>& line = terminal.screen[static_cast<size_t>(r)];
    bool placed = false;
    for (int c = 0; c < cols && c < static_cast<int>(line.size()); ++c) {
      const cell& k = line[static_cast<size_t>(c)];
      if (k.length == 0) {
        placed = false;  // a cell never written keeps what the clear left
        continue;
      }
      if (!placed) append_position(out, c, r);
      placed = true;
      if (k.attribute != current) {
        if (k.attribute == DEFAULT_COLOURS)
          out += "\x1b[0m";
        else
          append_attribute(out, static_cast<uint16_t>(k.attribute));
        current = k.attribute;
      }
      out.append(k.utf8, k.length);
    }
  }
  if (terminal.attribute_set)
    append_attribute(out, terminal.attribute);
  else
    out += "\x1b[0m";
  append_position(out, terminal.col < cols ? terminal.col : cols - 1, terminal.row < rows ? terminal.row : rows - 1);
  // Whatever is still collected leaves after the repaint: it was asked for later.
  write_output(out.data(), out.size());
}

// Remembers one written character at (col, row).
void remember(int col, int row, const char* utf8, size_t length) {
  if (col < 0 || row < 0 || length == 0 || length > 4) return;
  if (terminal.screen.size() <= static_cast<size_t>(row)) terminal.screen.resize(static_cast<size_t>(row) + 1);
  std::vector<cell>& line = terminal.screen[static_cast<size_t>(row)];
  if (line.size() <= static_cast<size_t>(col)) line.resize(static_cast<size_t>(col) + 1);
  cell& k = line[static_cast<size_t>(col)];
  std::memcpy(k.utf8, utf8, length);
  k.length = static_cast<unsigned char>(length);
  k.attribute = terminal.attribute_set ? terminal.attribute : DEFAULT_COLOURS;
}

// Whether a byte of UTF-8 text starts a character (is no continuation byte). Every character
// takes one column, so these are the bytes that are counted as columns.
bool starts_character(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

void terminal_attach(int out_fd, int in_fd) {
  terminal.out_fd = out_fd;
  terminal.in_fd = in_fd;
  terminal.out_tty = isatty(out_fd) != 0;
  terminal.in_tty = isatty(in_fd) != 0;
}

bool terminal_output_is_tty() { return terminal.out_tty; }
bool terminal_input_is_tty() { return terminal.in_tty; }

void terminal_take() {
  if (terminal.taken) return;
  install_handlers();
  if (terminal.in_tty && !terminal.termios_saved && tcgetattr(terminal.in_fd, &terminal.saved_termios) == 0)
    terminal.termios_saved = true;
  // Taken first: a signal that ends the process from here on gives the settings back.
  terminal.taken = 1;
  make_raw();
}

void terminal_give_back() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  give_back_now(false);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void terminal_request_size(int cols, int rows) {
  if (!terminal.out_tty) return;
  char buffer[32] = "\x1b[8;";
  size_t n = 4;
  n += put_number(buffer + n, rows);
  buffer[n++] = ';';
  n += put_number(buffer + n, cols);
  buffer[n++] = 't';
  buffer[n] = '\0';
  queue_control(buffer);
}

void terminal_clear() {
  queue_control("\x1b[H\x1b[2J");
  terminal.col = 0;
  terminal.row = 0;
  terminal.wrap_pending = false;
  terminal.lowest_row = -1;
  terminal.screen.clear();
}

bool terminal_size(int* cols, int* rows) { return query_size(cols, rows); }

bool terminal_move(int col, int row) {
  if (col < 0 || row < 0) return false;
  int cols = 0, rows = 0;
  if (query_size(&cols, &rows) && (col >= cols || row >= rows)) return false;
  terminal.col = col;
  terminal.row = row;
  terminal.wrap_pending = false;
  if (terminal.out_tty) {
    char buffer[32];
    size_t n = put_cursor_position(buffer, col, row);
    terminal.sequences_sent = 1;
    queue(buffer, n);
  }
  return true;
}

void terminal_position(int* col, int* row) {
  *col = terminal.col;
  *row = terminal.row;
}

void terminal_set_attribute(uint16_t attribute) {
  terminal.attribute = attribute;
  terminal.attribute_set = true;
  if (!terminal.out_tty) return;
  char buffer[32];
  size_t n = put_attribute(buffer, attribute);
  terminal.sequences_sent = 1;
  queue(buffer, n);
}

void terminal_set_cursor(bool visible, int /*size_percent*/) {
  terminal.cursor_visible = visible;
  queue_control(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void terminal_set_auto_wrap(bool on) {
  terminal.auto_wrap = on;
  terminal.wrap_pending = false;
  queue_control(on ? "\x1b[?7h" : "\x1b[?7l");
}

void terminal_write(const char* utf8, size_t length) {
  repaint_if_asked();
  int cols = 0, rows = 0;
  bool sized = query_size(&cols, &rows);
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\r') {
      terminal.col = 0;
      terminal.wrap_pending = false;
    } else if (byte == '\n') {
      if (!sized || terminal.row + 1 < rows)
        ++terminal.row;
      else if (!terminal.screen.empty())
        terminal.screen.erase(terminal.screen.begin());  // the terminal scrolls by one row
      terminal.wrap_pending = false;
    } else if (starts_character(byte)) {
      if (terminal.wrap_pending) {
        terminal.col = 0;
        if (!sized || terminal.row + 1 < rows) ++terminal.row;
        terminal.wrap_pending = false;
      }
      if (terminal.row > terminal.lowest_row) terminal.lowest_row = terminal.row;
      if (terminal.out_tty) {
        size_t end = i + 1;
        while (end < length && !starts_character(static_cast<unsigned char>(utf8[end]))) ++end;
        remember(sized && terminal.col >= cols ? cols - 1 : terminal.col, terminal.row, utf8 + i, end - i);
      }
      if (sized && terminal.col >= cols - 1) {
        terminal.col = cols - 1;  // the last column keeps the character written last
        terminal.wrap_pending = terminal.auto_wrap;
      } else {
        ++terminal.col;
      }
    }
  }
  queue(utf8, length);
  send_pending();
}

void terminal_flush() { send_pending(); }

int terminal_read_byte(int timeout_ms) {
  send_pending();
  int64_t deadline = timeout_ms >= 0 ? elapsed_ms() + timeout_ms : 0;
  for (;;) {
    repaint_if_asked();
    int wait = -1;
    if (timeout_ms >= 0) {
      int64_t left = deadline - elapsed_ms();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    // The key, or the wake-up of a stop or a resize that wants the screen drawn again.
    struct pollfd p[2] = {};
    p[0].fd = terminal.in_fd;
    p[0].events = POLLIN;
    p[1].fd = terminal.wake_pipe[0];  // -1 before the terminal is taken: poll skips it
    p[1].events = POLLIN;
    int ready = poll(p, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TERMINAL_EOF;
    }
    if (ready == 0) return TERMINAL_TIMEOUT;
    if (p[0].revents == 0) continue;  // only the wake-up: repaint, then wait on
    unsigned char byte = 0;
    ssize_t n = ::read(terminal.in_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return TERMINAL_EOF;
  }
}

void terminal_pause(int64_t ms) {
  if (ms <= 0) return;
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t deadline_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + ms * 1000000;
  for (;;) {
    repaint_if_asked();
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t left_ns = deadline_ns - (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
    if (left_ns <= 0) return;
    struct timespec left {};
    left.tv_sec = static_cast<time_t>(left_ns / 1000000000);
    left.tv_nsec = static_cast<long>(left_ns % 1000000000);
    // Sleeps the rest unless a stop or a resize asks for the screen to be drawn again.
    struct pollfd p {};
    p.fd = terminal.wake_pipe[0];
    p.events = POLLIN;
    ppoll(&p, 1, &left, nullptr);
  }
}

int terminal_output_error() { return terminal.output_error; }
