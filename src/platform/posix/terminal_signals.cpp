// The POSIX terminal layer's give-back, and the signals that ask for it: an ending signal gives
// the terminal back and ends the process by the same signal, a stop gives it back until the
// shell continues the program, and a continue or a resize asks for the screen to be drawn again
// (terminal_state.h). It runs in signal handlers: write(2) and tcsetattr(3) only.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/terminal.h"
#include "platform/posix/terminal_state.h"

namespace posix_terminal {

void give_back_now(bool from_signal) {
  if (!terminal.taken) return;
  terminal.taken = 0;
  if (terminal.out_tty && terminal.sequences_sent) {
    char buffer[96];
    size_t n = 0;
    // CAN ends a control sequence that a signal may have cut in half.
    if (from_signal) buffer[n++] = '\x18';
    static const char reset[] = "\x1b[0m\x1b[?25h\x1b[?7h";
    std::memcpy(buffer + n, reset, sizeof reset - 1);
    n += sizeof reset - 1;
    if (terminal.lowest_row >= 0) {
      int cols = 0, rows = 0;
      query_size(&cols, &rows);
      int below = terminal.lowest_row + 1;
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
    write_all(terminal.out_fd, buffer, n);
  }
  if (terminal.termios_saved) tcsetattr(terminal.in_fd, TCSAFLUSH, &terminal.saved_termios);
}

void make_raw() {
  if (!terminal.termios_saved) return;
  struct termios raw = terminal.saved_termios;
  // Keys one by one and unechoed; Ctrl+C and friends still raise their signals. Flow control
  // off, so that Ctrl+S cannot freeze a running test.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(terminal.in_fd, TCSADRAIN, &raw);
}

}  // namespace posix_terminal

namespace {

using namespace posix_terminal;

// A repaint is due; the program's own flow does it (repaint_if_asked). The pipe wakes a wait
// for a key or a pause, so that these repaint at once.
void ask_repaint() {
  terminal.repaint_asked = 1;
  if (terminal.wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(terminal.wake_pipe[1], &byte, 1);  // full: a wake-up is already waiting
    (void)ignored;
  }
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
  bool was_taken = terminal.taken;
  give_back_now(true);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigfillset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (was_taken) {
    // Taken first: a signal that ends the process from here on gives the settings back.
    terminal.taken = 1;
    make_raw();
  }
  ask_repaint();  // the shell has written over the screen meanwhile
  errno = saved_errno;
}

// A stop that could not be caught (SIGSTOP), and a terminal that changed its size: either way
// the screen no longer shows what the program wrote.
void on_screen_changed(int) {
  int saved_errno = errno;
  ask_repaint();
  errno = saved_errno;
}

void give_back_at_exit() { terminal_give_back(); }

// Every signal whose default action ends the process.
std::vector<int> ending_signals() {
  std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGIO
  sigs.push_back(SIGIO);
#endif
#ifdef SIGPWR
  sigs.push_back(SIGPWR);
#endif
#ifdef SIGEMT
  sigs.push_back(SIGEMT);
#endif
#ifdef SIGLOST
  sigs.push_back(SIGLOST);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
  return sigs;
}

// Installs handler for sig unless the program was started with the signal ignored (nohup, a
// background job of a script) or with a handler of someone else's (a profiler, a sanitizer):
// that choice stays.
void catch_if_default(int sig, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  // Any further signal waits until the handler is done; no SA_RESTART, so a wait for a key
  // returns to look at what the signal asked for.
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

}  // namespace

namespace posix_terminal {

void install_handlers() {
  if (terminal.handlers_installed) return;
  terminal.handlers_installed = true;
  std::atexit(give_back_at_exit);
  if (pipe2(terminal.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) terminal.wake_pipe[0] = terminal.wake_pipe[1] = -1;
  for (int sig : ending_signals()) catch_if_default(sig, on_fatal_signal);
  catch_if_default(SIGTSTP, on_stop_signal);
  catch_if_default(SIGCONT, on_screen_changed);
  catch_if_default(SIGWINCH, on_screen_changed);
}

}  // namespace posix_terminal
