// The program session on Linux: the program in a real pseudo-terminal read back by libvterm;
// see pty_session.h.
#include "pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdint>

#include "now_ms.h"
#include "platform/utf8.h"

namespace {

// libvterm numbers the 16 colours the ANSI way (red 1, green 2, blue 4); the console swaps
// red and blue.
int console_colour(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -2;
  int ansi = c.indexed.idx;
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8);
}

size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// False when a write failed for good.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

struct pty_session_callbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<pty_session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = val->boolean;
    return 1;
  }

  // Answers to the program's queries (cursor position reports and the like) go back to it
  // as if the terminal had typed them.
  static void output(const char* s, size_t len, void* user) {
    auto* self = static_cast<pty_session*>(user);
    if (self->master_ >= 0) write_all(self->master_, s, len);
  }

  // Window operations are not handled by the emulator itself.
  static int csi(const char* leader, const long args[], int argcount, const char* intermed,
                 char command, void* user) {
    if (command != 't' || (leader && leader[0]) || (intermed && intermed[0]) || argcount < 1)
      return 0;
    if (CSI_ARG(args[0]) != 8) return 0;
    auto* self = static_cast<pty_session*>(user);
    int rows = argcount > 1 ? int(CSI_ARG_OR(args[1], 0)) : 0;
    int cols = argcount > 2 ? int(CSI_ARG_OR(args[2], 0)) : 0;
    self->resize_requested(rows, cols);
    return 1;
  }
};

namespace {
const VTermScreenCallbacks screen_callbacks = {
    nullptr,                                // damage
    nullptr,                                // moverect
    nullptr,                                // movecursor
    &pty_session_callbacks::settermprop,    // settermprop
    nullptr,                                // bell
    nullptr,                                // resize
    nullptr,                                // sb_pushline
    nullptr,                                // sb_popline
};
const VTermParserCallbacks fallbacks = {
    nullptr, nullptr, nullptr, &pty_session_callbacks::csi, nullptr, nullptr, nullptr,
};
}  // namespace

pty_session::pty_session(int cols, int rows, bool accept_resize)
    : accept_resize_(accept_resize) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &pty_session_callbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
  vterm_screen_reset(screen_, 1);
}

pty_session::~pty_session() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  vterm_free(vt_);
}

std::unique_ptr<program_session> make_program_session(int cols, int rows, bool accept_resize) {
  return std::make_unique<pty_session>(cols, rows, accept_resize);
}

bool pty_session::start(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env) {
  return start(argv, env, "");
}

bool pty_session::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& stdout_path) {
  if (argv.empty() || pid_ > 0) return false;
  winsize ws{};
  ws.ws_row = (unsigned short)rows();
  ws.ws_col = (unsigned short)cols();
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  // The child reports a failed exec through this pipe; a successful exec closes it empty.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (!stdout_path.empty()) {
      int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) {
        int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
      }
      close(fd);
    }
    // A test runner started in the background may ignore or block these; the program must
    // meet them as a user's shell would give them.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD})
      ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("TERM", "xterm", 1);
    for (const auto& e : env) {
      auto eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    execvp(args[0], args.data());
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(report[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    reap(true);
    errno = child_errno;  // why the program could not be started, for the caller to say
    return false;
  }
  return true;
}

bool pty_session::send(const std::string& bytes) {
  return master_ >= 0 && write_all(master_, bytes.data(), bytes.size());
}

void pty_session::feed(const char* bytes, size_t n) {
  raw_.append(bytes, n);
  vterm_input_write(vt_, bytes, n);
}

bool pty_session::read_some(int wait_ms) {
  if (master_ < 0) {
    poll(nullptr, 0, wait_ms);  // hung up: nothing more can arrive, wait without spinning
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  int r = poll(&pfd, 1, wait_ms);
  if (r <= 0 || !(pfd.revents & POLLIN)) return false;
  char buf[8192];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  feed(buf, size_t(n));
  return true;
}

void pty_session::reap(bool block) {
  if (pid_ <= 0 || reaped_) return;
  int st = 0;
  pid_t r;
  do {
    r = wait4(pid_, &st, block ? 0 : WNOHANG, &usage_);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = st;
    reaped_ = true;
  }
}

const struct rusage* pty_session::resource_usage() const { return reaped_ ? &usage_ : nullptr; }

void pty_session::pump(int timeout_ms) {
  const int quiet_ms = 50;
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    if (!read_some(int(left < quiet_ms ? left : quiet_ms))) break;
  }
  reap(false);
}

bool pty_session::wait_for_output(int timeout_ms) {
  const bool got = read_some(timeout_ms);
  reap(false);
  return got;
}

bool pty_session::wait_until(const std::function<bool()>& cond, int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    if (cond()) return true;
    int64_t left = deadline - now_ms();
    if (left <= 0) return cond();
    read_some(int(left < 20 ? left : 20));
    reap(false);
  }
}

bool pty_session::wait_for_text(int row, int col, const std::string& text, int timeout_ms) {
  int n = int(utf8_length(text));
  return wait_until([&] { return text_at(row, col, n) == text; }, timeout_ms);
}

std::string pty_session::text_at(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c < cols(); ++c) {
    VTermScreenCell cell;
    if (row < 0 || row >= rows() || c < 0 ||
        !vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell)) {
      out += ' ';
      continue;
    }
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
      append_utf8(out, cell.chars[k]);
    if (cell.width > 1) c += cell.width - 1;
  }
  return out;
}

std::string pty_session::row_text(int row) const { return text_at(row, 0, cols()); }

int pty_session::fg_at(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return -1;
  return console_colour(cell.fg, true);
}

int pty_session::bg_at(int row, int col) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return -1;
  return console_colour(cell.bg, false);
}

int pty_session::pen_fg() const {
  VTermValue v;
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &v);
  return console_colour(v.color, true);
}

int pty_session::pen_bg() const {
  VTermValue v;
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &v);
  return console_colour(v.color, false);
}

bool pty_session::cursor_visible() const { return cursor_visible_; }

int pty_session::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int pty_session::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

int pty_session::cols() const {
  int r, c;
  vterm_get_size(vt_, &r, &c);
  return c;
}

int pty_session::rows() const {
  int r, c;
  vterm_get_size(vt_, &r, &c);
  return r;
}

struct termios pty_session::pty_termios() const {
  struct termios t {};
  tcgetattr(slave_ >= 0 ? slave_ : master_, &t);
  return t;
}

const std::string& pty_session::raw_output() const { return raw_; }

std::string pty_session::take_unread_input() {
  std::string out;
  if (slave_ < 0) return out;
  // In line mode an unfinished line cannot be read; without it every queued byte can.
  struct termios saved {};
  if (tcgetattr(slave_, &saved) != 0) return out;
  struct termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  char buf[256];
  ssize_t n;
  while ((n = read(slave_, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  tcsetattr(slave_, TCSANOW, &saved);
  return out;
}

void pty_session::signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

pid_t pty_session::pid() const { return pid_; }

bool pty_session::wait_exit(int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  while (!reaped_) {
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    read_some(int(left < 20 ? left : 20));
    reap(false);
  }
  // Whatever the program wrote last is still in the pty; take it in.
  while (read_some(0)) {
  }
  return reaped_;
}

bool pty_session::exited() const { return reaped_ && WIFEXITED(status_); }
int pty_session::exit_status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int pty_session::term_signal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

void pty_session::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void pty_session::write_to_terminal(const std::string& bytes) {
  if (slave_ >= 0) write_all(slave_, bytes.data(), bytes.size());
}

void pty_session::resize(int cols, int rows) {
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = (unsigned short)rows;
  ws.ws_col = (unsigned short)cols;
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void pty_session::resize_requested(int rows, int cols) {
  if (!accept_resize_) return;
  int cur_rows, cur_cols;
  vterm_get_size(vt_, &cur_rows, &cur_cols);
  if (rows <= 0) rows = cur_rows;
  if (cols <= 0) cols = cur_cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = (unsigned short)rows;
  ws.ws_col = (unsigned short)cols;
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}
