// The run command: both programs (or one) run several times, the result file written after
// every run, progress on standard error, and a stop that keeps the finished runs.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "commands.h"
#include "environment_warnings.h"
#include "file_names.h"
#include "files.h"
#include "now_ms.h"
#include "result_json.h"
#include "results.h"
#include "run.h"
#include "screens.h"
#include "system.h"
#include "text.h"

namespace report {

namespace {

std::string duration_text(double s) {
  const long n = long(s + 0.5);
  if (n < 60) return std::to_string(n) + " s";
  return std::to_string(n / 60) + " min " + std::to_string(n % 60) + " s";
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
  progress_line() : tty_(system::stderr_is_terminal()) {}
  void show(const std::string& text, const std::string& changes_with) {
    if (tty_) {
      // A line wider than the terminal would wrap, and the carriage return would no longer
      // reach its start.
      std::string line = text;
      const int columns = system::terminal_columns();
      if (columns > 1) line = fit(text, size_t(columns - 1));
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

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() &&
         std::filesystem::equivalent(file_path(a), file_path(b), ec);
}

// Where no file is named, the outputs that have a default extension (the result file,
// Markdown and HTML) go to the results folder, named by the time and the host. False, with the
// reason on standard error, when the folder cannot be made.
bool name_default_files(const std::string& results_dir, outputs& out) {
  if (out.any_named()) return true;
  std::error_code ec;
  std::filesystem::create_directories(file_path(results_dir), ec);
  if (ec) {
    std::fprintf(stderr, "report: %s: %s\n", results_dir.c_str(), ec.message().c_str());
    return false;
  }
  const std::string stem =
      path_text(file_path(results_dir) /
                file_path(system::utc_time(std::time(nullptr), "%Y-%m-%d-%H%M%S") + "-" +
                          system::host_name()));
  const auto& formats = output_formats();
  for (size_t k = 0; k < formats.size(); ++k)
    if (!formats[k].default_extension.empty()) out.files[k] = stem + formats[k].default_extension;
  return true;
}

// The programs a run command runs, from the options, with the path of each.
struct program_plan {
  const program_screen* program;
  std::string path;
  bool own;  // the report's own build of it, whose build facts are known
};

std::vector<program_plan> plan_programs(const options& o) {
  std::vector<program_plan> plan;
  if (o.only.empty() || o.only == "console")
    plan.push_back({&console_program(), o.console_path, same_file(o.console_path, o.own_console)});
  if (o.only.empty() || o.only == "drawing")
    plan.push_back({&drawing_program(), o.drawing_path, same_file(o.drawing_path, o.own_drawing)});
  return plan;
}

// The result as the runs make it, and its file written after every run, so that a stop or a
// crash keeps what was done.
class result_in_progress {
 public:
  result_in_progress(const options& o, const std::vector<program_plan>& plan,
                     const std::string& json, bool needs_display, bool private_x_server)
      : plan_(plan), json_(json) {
    r.created = system::utc_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ");
    r.label = o.label;
    r.runs_per_program = o.runs;
    r.warmup_runs = o.warmup;
    r.complete = false;
    std::vector<program_to_run> to_run;
    for (const program_plan& p : plan) to_run.push_back({p.program->name, p.path, p.own});
    r.env = environment_at_start(to_run, needs_display, private_x_server);
    // From here: gathering the environment is not the runs' work.
    self_before_ = system::own_processor_seconds();
    children_before_ = system::programs_processor_seconds();
  }

  // Writes the file as it stands (when one is named); false, said on standard error, when it
  // could not be written.
  bool save() {
    // The report's own processor time against the programs': it must stay out of their way.
    r.env.report_processor_seconds = rounded(system::own_processor_seconds() - self_before_, 1000);
    r.env.programs_processor_seconds =
        rounded(system::programs_processor_seconds() - children_before_, 1000);
    system::facts_at_end(r.env);
    r.warnings = environment_warnings(r.env);
    for (const std::string& w : screen_warnings(r)) r.warnings.push_back(w);
    std::vector<const program_screen*> programs;
    for (const program_plan& p : plan_) programs.push_back(p.program);
    r.figures = collect_figures(programs, r.runs);
    if (json_.empty()) return true;
    return report_problem(write_file(json_, result_file_text(r)));
  }

  result r;

 private:
  const std::vector<program_plan>& plan_;
  const std::string& json_;
  double self_before_ = 0, children_before_ = 0;
};

// Each program's runs in turn, warm-up runs first, with the progress line; every counted run
// is added to the result and saved. Stops early on a stop request. Returns whether every
// counted run gave its figures.
bool run_programs(const options& o, const std::vector<program_plan>& plan,
                  result_in_progress& progress_result) {
  // Seconds a run of each program takes: a first guess, then the mean of the runs seen.
  std::map<std::string, std::pair<double, int>> seen;
  auto expected = [&](const program_screen* p) {
    auto it = seen.find(p->name);
    return it == seen.end() ? double(p->expected_seconds) : it->second.first / it->second.second;
  };
  progress_line progress;
  bool failed = false;
  const int total = o.runs + o.warmup;
  for (size_t pi = 0; pi < plan.size() && !system::stop_request; ++pi) {
    const program_screen* p = plan[pi].program;
    for (int k = 1; k <= total && !system::stop_request; ++k) {
      const bool warming = k <= o.warmup;
      const int64_t start = now_ms();
      // Between two tests no marker shows; the last test stays named until the next begins.
      std::string test;
      auto on_progress = [&](const std::string& running, double elapsed) {
        if (!running.empty()) test = running;
        double left = std::max(0.0, expected(p) - elapsed) + expected(p) * (total - k);
        for (size_t later = pi + 1; later < plan.size(); ++later)
          left += expected(plan[later].program) * total;
        const std::string head =
            p->name + (warming ? " warm-up run " + std::to_string(k) + " of " + std::to_string(o.warmup)
                               : " run " + std::to_string(k - o.warmup) + " of " + std::to_string(o.runs));
        progress.show(head + (test.empty() ? "" : ": " + test) + " - about " +
                          duration_text(left) + " left",
                      head + test);
      };
      run_record rec = run_once(*p, plan[pi].path, k - o.warmup, on_progress, o.timeout,
                                &system::stop_request);
      progress.end_line();
      auto& s = seen[p->name];
      s.first += double(now_ms() - start) / 1000.0;
      s.second += 1;
      if (system::stop_request) break;
      if (warming) {
        if (!rec.ok)
          std::fprintf(stderr, "report: %s warm-up run %d of %d failed: %s\n", p->name.c_str(), k,
                       o.warmup, rec.error.c_str());
        continue;
      }
      if (!rec.ok) {
        failed = true;
        std::fprintf(stderr, "report: %s run %d of %d failed: %s\n", p->name.c_str(), k - o.warmup,
                     o.runs, valid_utf8(rec.error).c_str());
      }
      progress_result.r.runs.push_back(rec);
      progress_result.save();
    }
  }
  return !failed;
}

// A stopped report: the finished runs saved and written to every output, marked incomplete,
// and shown on standard output, which may be all that is kept of it (a CI log).
int end_stopped(result_in_progress& progress_result, const outputs& out,
                std::unique_ptr<system::display_lease>& x_server) {
  result& r = progress_result.r;
  const int request = system::stop_request;
  r.stopped = "stopped by " + system::stop_cause(request) + " after " +
              std::to_string(r.runs.size()) + " finished run(s)";
  const bool saved = progress_result.save();
  const document d = document_of(r);
  write_documents(out, d, chart_of(r));
  const std::string& json = out.of(output_kind::result_file);
  if (!json.empty() && saved)
    std::fprintf(stderr, "report: stopped; the %zu finished run(s) are in %s (marked incomplete)\n",
                 r.runs.size(), json.c_str());
  else
    std::fprintf(stderr, "report: stopped\n");
  x_server.reset();
  std::cout << render_text(d);
  if (!out.paths().empty()) {
    std::cout << "\nFiles (incomplete):\n";
    for (const std::string& path : out.paths()) std::cout << "  " << path << "\n";
  }
  std::cout << std::flush;
  return system::end_stopped(request);
}

}  // namespace

int run_command(const options& o) {
  const std::vector<program_plan> plan = plan_programs(o);
  outputs out = o.out;  // the default files where none is named
  if (!name_default_files(o.results_dir, out)) return 2;
  const std::string& json = out.of(output_kind::result_file);
  // A path that cannot be written is found now, not after an hour of runs; the programs run
  // are the command's inputs.
  std::vector<std::string> inputs;
  for (const program_plan& p : plan) inputs.push_back(p.path);
  if (!report_problem(check_output_paths(out.paths(), inputs))) return 2;

  // Ended by the user: stop the program that runs, keep the finished runs and give the
  // private X server back.
  system::catch_stops();

  bool needs_display = false;
  for (const program_plan& p : plan) needs_display |= p.program->needs_display;
  std::unique_ptr<system::display_lease> x_server = system::private_display(needs_display);

  result_in_progress progress_result(o, plan, json, needs_display, x_server != nullptr);
  // Begun before the first run: even a report killed outright leaves a file that says it is
  // incomplete.
  if (!progress_result.save()) return 1;
  if (!json.empty())
    std::fprintf(stderr, "report: the result file %s is written after every run\n", json.c_str());

  const bool every_run_ok = run_programs(o, plan, progress_result);
  if (system::stop_request) return end_stopped(progress_result, out, x_server);

  result& r = progress_result.r;
  r.complete = true;
  const bool saved = progress_result.save();
  if (saved && !json.empty()) std::fprintf(stderr, "report: wrote %s\n", json.c_str());
  const document d = document_of(r);
  std::cout << render_text(d) << std::flush;
  const bool written = write_documents(out, d, chart_of(r));
  return !every_run_ok || !written || !saved ? 1 : 0;
}

}  // namespace report
