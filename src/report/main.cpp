// benchmark_report: runs console_benchmark and drawing_benchmark several times as a user
// would, reads their figures off the screen, and prints and writes them with their spread and
// the environment they came from. With --compare, sets two result files side by side.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

#include "private_x_server.h"
#include "report.h"

namespace {

volatile sig_atomic_t stop_signal = 0;
void on_stop(int sig) { stop_signal = sig; }

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string utc_now(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string duration_text(double s) {
  const long n = long(s + 0.5);
  if (n < 60) return std::to_string(n) + " s";
  return std::to_string(n / 60) + " min " + std::to_string(n % 60) + " s";
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "report: cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

// text cut to at most width characters (UTF-8 sequences kept whole).
std::string fit(const std::string& text, size_t width) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) return text.substr(0, i);
  }
  return text;
}

// Progress on standard error: rewritten in place on a terminal, one line per change otherwise
// (a log file wants no carriage returns and no line a second).
class progress_line {
 public:
  progress_line() : tty_(isatty(2)) {}
  void show(const std::string& text, const std::string& changes_with) {
    if (tty_) {
      // A line wider than the terminal would wrap, and the carriage return would no longer
      // reach its start.
      winsize ws{};
      std::string line = text;
      if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) line = fit(text, ws.ws_col - 1);
      std::fprintf(stderr, "\r\033[K%s", line.c_str());
      shown_ = true;
    } else if (changes_with != last_) {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
    last_ = changes_with;
  }
  void end_line() {
    if (tty_ && shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool tty_;
  bool shown_ = false;
  std::string last_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Runs console_benchmark and drawing_benchmark several times in a pseudo-terminal, reads "
      "their figures off the screen and reports median, min, max and spread with the "
      "environment. Progress goes to standard error, the figures to standard output.",
      "benchmark_report"};
  int runs = 3;
  std::string only, json_path, markdown_path, plot_path;
  std::vector<std::string> compare_paths;
  std::string console_path = REPORT_CONSOLE_BENCHMARK, drawing_path = REPORT_DRAWING_BENCHMARK;
  std::string results_dir = std::string(REPORT_SOURCE_DIR) + "/results";
  app.add_option("--runs", runs, "runs of each program (default 3)")->type_name("N")->check(CLI::Range(1, 1000));
  app.add_option("--only", only, "run one program only")
      ->type_name("console|drawing")
      ->check(CLI::IsMember({"console", "drawing"}));
  app.add_option("--json", json_path, "write the result as JSON to FILE")->type_name("FILE");
  app.add_option("--markdown", markdown_path, "write the result as Markdown to FILE")
      ->type_name("FILE");
  app.add_option("--plot", plot_path, "write a chart of the figures to FILE.svg (gnuplot)")
      ->type_name("FILE.svg");
  app.add_option("--compare", compare_paths, "print each figure of B against A: --compare A B")
      ->type_name("FILE")
      ->expected(2);
  app.add_option("--console-program", console_path, "the console_benchmark to run")
      ->type_name("PATH");
  app.add_option("--drawing-program", drawing_path, "the drawing_benchmark to run")
      ->type_name("PATH");
  app.add_option("--results-dir", results_dir,
                 "where the default result files go when neither --json nor --markdown is given")
      ->type_name("DIR");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  if (!compare_paths.empty()) {
    try {
      const report::result a = report::read_result_file(compare_paths[0]);
      const report::result b = report::read_result_file(compare_paths[1]);
      std::cout << report::comparison_text(report::compare(a, b), compare_paths[0],
                                           compare_paths[1]);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "report: %s\n", e.what());
      return 2;
    }
  }

  std::vector<const report::program_screen*> programs;
  if (only.empty() || only == "console") programs.push_back(&report::console_program());
  if (only.empty() || only == "drawing") programs.push_back(&report::drawing_program());
  const std::map<std::string, std::string> paths = {{"console_benchmark", console_path},
                                                    {"drawing_benchmark", drawing_path}};

  // Ended by the user: stop the program that runs and give the private X server back.
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  bool needs_display = false;
  for (auto* p : programs) needs_display |= p->needs_display;
  std::unique_ptr<private_x_server> x_server;
  const char* display = getenv("DISPLAY");
  if (needs_display && (display == nullptr || *display == '\0')) {
    std::fprintf(stderr, "report: no display; starting a private Xvfb\n");
    x_server = std::make_unique<private_x_server>(1280, 1024, 24);
    if (!x_server->started())
      std::fprintf(stderr, "report: Xvfb could not be started; the drawing runs will fail\n");
  }

  report::result r;
  r.created = utc_now("%Y-%m-%dT%H:%M:%SZ");
  r.runs_per_program = runs;
  r.environment = report::environment_at_start(needs_display, x_server != nullptr);
  const double self_before = cpu_seconds(RUSAGE_SELF);
  const double children_before = cpu_seconds(RUSAGE_CHILDREN);

  // Seconds a run of each program takes: a first guess, then the mean of the runs seen.
  std::map<std::string, std::pair<double, int>> seen;
  auto expected = [&](const report::program_screen* p) {
    auto it = seen.find(p->name);
    return it == seen.end() ? double(p->expected_seconds) : it->second.first / it->second.second;
  };
  progress_line progress;
  bool failed = false;
  for (size_t pi = 0; pi < programs.size() && !stop_signal; ++pi) {
    const report::program_screen* p = programs[pi];
    for (int k = 1; k <= runs && !stop_signal; ++k) {
      const int64_t start = now_ms();
      // Between two tests no marker shows; the last test stays named until the next begins.
      std::string test;
      auto on_progress = [&](const std::string& running, double elapsed) {
        if (!running.empty()) test = running;
        double left = std::max(0.0, expected(p) - elapsed) + expected(p) * (runs - k);
        for (size_t later = pi + 1; later < programs.size(); ++later)
          left += expected(programs[later]) * runs;
        const std::string head =
            p->name + " run " + std::to_string(k) + " of " + std::to_string(runs);
        progress.show(head + (test.empty() ? "" : ": " + test) + " - about " +
                          duration_text(left) + " left",
                      head + test);
      };
      report::run_record rec =
          report::run_once(*p, paths.at(p->name), k, on_progress, 900, &stop_signal);
      progress.end_line();
      auto& s = seen[p->name];
      s.first += double(now_ms() - start) / 1000.0;
      s.second += 1;
      if (!rec.ok && !stop_signal) {
        failed = true;
        std::fprintf(stderr, "report: %s run %d of %d failed: %s\n", p->name.c_str(), k, runs,
                     rec.error.c_str());
      }
      r.runs.push_back(rec);
    }
  }
  if (stop_signal) {
    std::fprintf(stderr, "report: stopped; nothing written\n");
    x_server.reset();
    signal(stop_signal, SIG_DFL);
    raise(stop_signal);
    return 128 + stop_signal;
  }

  report::environment_at_end(r.environment);
  // The report's own processor time against the programs': it must stay out of their way.
  r.environment["report_processor_seconds"] =
      report::rounded(cpu_seconds(RUSAGE_SELF) - self_before, 1000);
  r.environment["programs_processor_seconds"] =
      report::rounded(cpu_seconds(RUSAGE_CHILDREN) - children_before, 1000);
  r.warnings = report::environment_warnings(r.environment);
  r.figures = report::collect_figures(programs, r.runs);

  std::cout << report::text_table(r) << std::flush;

  bool written = true;
  if (json_path.empty() && markdown_path.empty()) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    mkdir(results_dir.c_str(), 0755);
    const std::string stem = results_dir + "/" + utc_now("%Y-%m-%d-%H%M%S") + "-" + host;
    json_path = stem + ".json";
    markdown_path = stem + ".md";
  }
  if (!json_path.empty()) written &= write_file(json_path, report::to_json(r).dump(2) + "\n");
  if (!markdown_path.empty()) written &= write_file(markdown_path, report::markdown(r));
  if (!plot_path.empty()) {
    const std::string problem = report::write_plot(r, plot_path);
    if (problem.empty()) {
      std::fprintf(stderr, "report: wrote %s\n", plot_path.c_str());
    } else {
      std::fprintf(stderr, "report: %s\n", problem.c_str());
      written = false;
    }
  }
  return failed || !written ? 1 : 0;
}
