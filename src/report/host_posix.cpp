// The report's command on Linux: signals, getrusage, the terminal's width, and a private Xvfb
// for the drawing program when there is no display. See host.h.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "host.h"
#include "private_x_server.h"

namespace report::host {

volatile std::sig_atomic_t stop_request = 0;

namespace {

void on_stop(int sig) { stop_request = sig; }

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class xvfb_lease : public display_lease {
 public:
  xvfb_lease() : server_(1280, 1024, 24) {}
  bool started() const { return server_.started(); }

 private:
  private_x_server server_;
};

}  // namespace

void catch_stops() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

std::string stop_cause(int request) {
  return "signal " + std::to_string(request) + " (" + strsignal(request) + ")";
}

int end_stopped(int request) {
  // Ended the way the signal would have ended it, so that the shell sees the signal.
  signal(request, SIG_DFL);
  raise(request);
  return 128 + request;
}

double own_processor_seconds() { return cpu_seconds(RUSAGE_SELF); }
double programs_processor_seconds() { return cpu_seconds(RUSAGE_CHILDREN); }

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal here takes UTF-8 and escape sequences as they are.
void prepare_terminal() {}

bool stderr_is_terminal() { return isatty(2); }

int terminal_columns() {
  winsize ws{};
  return ioctl(2, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

std::string utc_now(const char* format) {
  const time_t t = time(nullptr);
  tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  strftime(buf, sizeof buf, format, &utc);
  return buf;
}

std::unique_ptr<display_lease> private_display(bool needed) {
  const char* display = getenv("DISPLAY");
  if (!needed || (display != nullptr && *display != '\0')) return nullptr;
  std::fprintf(stderr, "report: no display; starting a private Xvfb\n");
  auto lease = std::make_unique<xvfb_lease>();
  if (!lease->started())
    std::fprintf(stderr, "report: Xvfb could not be started; the drawing runs will fail\n");
  return lease;
}

std::string default_program(const std::string&, const std::string& built) { return built; }

std::string default_results_dir(const std::string& source_dir) {
  return source_dir + "/results";
}

std::string png_refusal() { return ""; }

}  // namespace report::host
