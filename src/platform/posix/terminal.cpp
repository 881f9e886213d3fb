// The terminal layer on a POSIX terminal: ANSI control sequences out, termios raw keys in.
//
// Everything the give-back needs is kept in plain static storage and written with write(2) and
// tcsetattr(3) only, so the same code serves a normal end and a signal handler.
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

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
};

terminal_state t;

// ---- output -------------------------------------------------------------------------------

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed terminal or pipe: nothing more can be shown
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void send_pending() {
  if (t.pending_length == 0) return;
  write_all(t.out_fd, t.pending, t.pending_length);
  t.pending_length = 0;
}

void queue(const char* data, size_t length) {
  if (t.pending_length + length > sizeof t.pending) send_pending();
  if (length > sizeof t.pending) {
    write_all(t.out_fd, data, length);
    return;
  }
  std::memcpy(t.pending + t.pending_length, data, length);
  t.pending_length += length;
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
  if (!t.out_tty) return;
  t.sequences_sent = 1;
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
  if (!t.out_tty || ioctl(t.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    *cols = 0;
    *rows = 0;
    return false;
  }
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

// ---- give-back and take-again; both run in signal handlers too ----------------------------

void give_back_now(bool from_signal) {
  if (!t.taken) return;
  t.taken = 0;
  if (t.out_tty && t.sequences_sent) {
    char buffer[96];
    size_t n = 0;
    // CAN ends a control sequence that a signal may have cut in half.
    if (from_signal) buffer[n++] = '\x18';
    static const char reset[] = "\x1b[0m\x1b[?25h\x1b[?7h";
    std::memcpy(buffer + n, reset, sizeof reset - 1);
    n += sizeof reset - 1;
    if (t.lowest_row >= 0) {
      int cols = 0, rows = 0;
      query_size(&cols, &rows);
      int below = t.lowest_row + 1;
      if (rows > 0 && below >= rows) {
        // The results reach the last row: one line break scrolls the screen by one row.
        n += put_cursor_position(buffer + n, 0, rows - 1);
        buffer[n++] = '\r';
        buffer[n++] = '\n';
      } else {
        n += put_cursor_position(buffer + n, 0, below);
      }
    }
    if (!from_signal) send_pending();
    write_all(t.out_fd, buffer, n);
  }
  if (t.termios_saved) tcsetattr(t.in_fd, TCSAFLUSH, &t.saved_termios);
}

void make_raw() {
  if (!t.termios_saved) return;
  struct termios raw = t.saved_termios;
  // Keys one by one and unechoed; Ctrl+C and friends still raise their signals. Flow control
  // off, so that Ctrl+S cannot freeze a running test.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(t.in_fd, TCSADRAIN, &raw);
}

// After a stop and continue the shell has had the terminal: ask again for what the program
// had set up.
void take_again() {
  make_raw();
  t.taken = 1;
  if (!t.out_tty || !t.sequences_sent) return;
  char buffer[96];
  size_t n = 0;
  if (!t.auto_wrap) {
    std::memcpy(buffer + n, "\x1b[?7l", 5);
    n += 5;
  }
  if (!t.cursor_visible) {
    std::memcpy(buffer + n, "\x1b[?25l", 6);
    n += 6;
  }
  if (t.attribute_set) n += put_attribute(buffer + n, t.attribute);
  n += put_cursor_position(buffer + n, t.col, t.row);
  write_all(t.out_fd, buffer, n);
}

void on_fatal_signal(int sig) {
  int saved_errno = errno;
  give_back_now(true);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when this handler returns: the process ends by the signal
  errno = saved_errno;
}

void on_stop_signal(int) {
  int saved_errno = errno;
  bool was_taken = t.taken;
  give_back_now(true);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (was_taken) take_again();
  errno = saved_errno;
}

void give_back_at_exit() { terminal_give_back(); }

void install_handlers() {
  if (t.handlers_installed) return;
  t.handlers_installed = true;
  std::atexit(give_back_at_exit);
  const int fatal[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE,
                       SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  for (int sig : fatal) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // Any second signal waits until the give-back is complete.
    for (int other : fatal) sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
}

// Number of columns a UTF-8 text takes: one per character, continuation bytes take none.
bool starts_character(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

void terminal_attach(int out_fd, int in_fd) {
  t.out_fd = out_fd;
  t.in_fd = in_fd;
  t.out_tty = isatty(out_fd) != 0;
  t.in_tty = isatty(in_fd) != 0;
}

bool terminal_output_is_tty() { return t.out_tty; }
bool terminal_input_is_tty() { return t.in_tty; }

void terminal_take() {
  if (t.taken) return;
  install_handlers();
  if (t.in_tty && !t.termios_saved && tcgetattr(t.in_fd, &t.saved_termios) == 0)
    t.termios_saved = true;
  make_raw();
  t.taken = 1;
}

void terminal_give_back() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  give_back_now(false);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void terminal_request_size(int cols, int rows) {
  if (!t.out_tty) return;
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
  t.col = 0;
  t.row = 0;
  t.wrap_pending = false;
  t.lowest_row = -1;
}

bool terminal_size(int* cols, int* rows) { return query_size(cols, rows); }

bool terminal_move(int col, int row) {
  if (col < 0 || row < 0) return false;
  int cols = 0, rows = 0;
  if (query_size(&cols, &rows) && (col >= cols || row >= rows)) return false;
  t.col = col;
  t.row = row;
  t.wrap_pending = false;
  if (t.out_tty) {
    char buffer[32];
    size_t n = put_cursor_position(buffer, col, row);
    t.sequences_sent = 1;
    queue(buffer, n);
  }
  return true;
}

void terminal_position(int* col, int* row) {
  *col = t.col;
  *row = t.row;
}

void terminal_set_attribute(uint16_t attribute) {
  t.attribute = attribute;
  t.attribute_set = true;
  if (!t.out_tty) return;
  char buffer[32];
  size_t n = put_attribute(buffer, attribute);
  t.sequences_sent = 1;
  queue(buffer, n);
}

void terminal_set_cursor(bool visible, int /*size_percent*/) {
  t.cursor_visible = visible;
  queue_control(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void terminal_set_auto_wrap(bool on) {
  t.auto_wrap = on;
  t.wrap_pending = false;
  queue_control(on ? "\x1b[?7h" : "\x1b[?7l");
}

void terminal_write(const char* utf8, size_t length) {
  int cols = 0, rows = 0;
  bool sized = query_size(&cols, &rows);
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\r') {
      t.col = 0;
      t.wrap_pending = false;
    } else if (byte == '\n') {
      if (!sized || t.row + 1 < rows) ++t.row;
      t.wrap_pending = false;
    } else if (starts_character(byte)) {
      if (t.wrap_pending) {
        t.col = 0;
        if (!sized || t.row + 1 < rows) ++t.row;
        t.wrap_pending = false;
      }
      if (t.row > t.lowest_row) t.lowest_row = t.row;
      if (sized && t.col >= cols - 1) {
        t.col = cols - 1;  // the last column keeps the character written last
        t.wrap_pending = t.auto_wrap;
      } else {
        ++t.col;
      }
    }
  }
  queue(utf8, length);
  send_pending();
}

void terminal_flush() { send_pending(); }

int terminal_read_byte(int timeout_ms) {
  send_pending();
  for (;;) {
    if (timeout_ms >= 0) {
      struct pollfd p {};
      p.fd = t.in_fd;
      p.events = POLLIN;
      int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return TERMINAL_TIMEOUT;
    }
    unsigned char byte = 0;
    ssize_t n = ::read(t.in_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return TERMINAL_EOF;
  }
}
