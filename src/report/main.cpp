// benchmark_report: runs console_benchmark and drawing_benchmark several times as a user
// would, reads their figures off the screen, and prints and writes them with their statistics
// and the environment they came from. With --compare it judges two result files, with --table
// it sets any number side by side, with --from it draws one again.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "chart.h"
#include "document.h"
#include "environment_warnings.h"
#include "file_names.h"
#include "files.h"
#include "now_ms.h"
#include "report.h"
#include "result_json.h"
#include "system.h"

namespace {

using report::system::stop_request;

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
  progress_line() : tty_(report::system::stderr_is_terminal()) {}
  void show(const std::string& text, const std::string& changes_with) {
    if (tty_) {
      // A line wider than the terminal would wrap, and the carriage return would no longer
      // reach its start.
      std::string line = text;
      const int columns = report::system::terminal_columns();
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

// The outputs a command writes besides standard output.
struct outputs {
  std::string json, markdown, html, csv, plot;
  std::vector<std::string> paths() const {
    std::vector<std::string> p;
    for (const std::string* s : {&json, &markdown, &html, &csv, &plot})
      if (!s->empty()) p.push_back(*s);
    return p;
  }
};

bool report_problem(const std::string& problem) {
  if (problem.empty()) return true;
  std::fprintf(stderr, "report: %s\n", problem.c_str());
  return false;
}

bool write_output(const std::string& path, const std::string& text) {
  if (path.empty()) return true;
  if (!report_problem(report::write_file(path, text))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

bool write_output_chart(const std::string& path, const report::chart& c) {
  if (!report_problem(report::write_chart(c, path))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

std::string valid_text(const std::string& s) { return report::valid_utf8(s); }

// Markdown, HTML, CSV and the chart of a document; true when all were written.
bool write_documents(const outputs& out, const report::document& d, const report::chart& c) {
  bool ok = write_output(out.markdown, report::render_markdown(d));
  ok &= write_output(out.html, report::render_html(d));
  ok &= write_output(out.csv, report::render_csv(d));
  if (!out.plot.empty()) ok &= write_output_chart(out.plot, c);
  return ok;
}

// A file's own name, which tells apart results that are named alike.
std::string file_name(const std::string& path) {
  return report::path_text(report::file_path(path).filename());
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() &&
         std::filesystem::equivalent(report::file_path(a), report::file_path(b), ec);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Runs console_benchmark and drawing_benchmark several times in a pseudo-terminal, reads "
      "their figures off the screen and reports each figure's median with its interval, the "
      "runs and the environment. Progress goes to standard error, the figures to standard "
      "output. --compare judges two result files, --table sets several side by side, --from "
      "writes one again.",
      "benchmark_report"};
  int runs = 3, warmup = 0, timeout = 900;
  double noise_threshold = report::default_noise_threshold * 100, fail_if_worse = -1;
  std::string only, label, from;
  outputs out;
  std::vector<std::string> compare_paths, table_paths;
  const std::string own_console =
      report::system::default_program("console_benchmark", REPORT_CONSOLE_BENCHMARK);
  const std::string own_drawing =
      report::system::default_program("drawing_benchmark", REPORT_DRAWING_BENCHMARK);
  std::string console_path = own_console, drawing_path = own_drawing;
  std::string results_dir = report::system::default_results_dir(REPORT_SOURCE_DIR);
  // Options of the runs: refused with --compare, --table and --from, where they would do nothing.
  std::vector<CLI::Option*> run_options = {
      app.add_option("--runs", runs, "runs of each program (default 3)")
          ->type_name("N")->check(CLI::Range(1, report::max_runs)),
      app.add_option("--warmup", warmup, "runs of each program before the counted ones (default 0)")
          ->type_name("N")->check(CLI::Range(0, 100)),
      app.add_option("--only", only, "run one program only")
          ->type_name("console|drawing")->check(CLI::IsMember({"console", "drawing"})),
      app.add_option("--timeout", timeout,
                     "seconds a run may take to reach its closing line (default 900)")
          ->type_name("SECONDS")->check(CLI::Range(1, 86400)),
      app.add_option("--label", label, "what this result is called in tables (default: host and commit)")
          ->type_name("TEXT"),
      app.add_option("--json", out.json, "write the result file (JSON) to FILE, after every run")
          ->type_name("FILE"),
      app.add_option("--console-program", console_path, "the console_benchmark to run")
          ->type_name("PATH"),
      app.add_option("--drawing-program", drawing_path, "the drawing_benchmark to run")
          ->type_name("PATH"),
      app.add_option("--results-dir", results_dir,
                     "where the default files go when no output file is named")
          ->type_name("DIR"),
  };
  app.add_option("--markdown", out.markdown, "write the report as Markdown to FILE")->type_name("FILE");
  app.add_option("--html", out.html, "write the report as one self-contained HTML page to FILE")
      ->type_name("FILE");
  app.add_option("--csv", out.csv, "write the figures' table as CSV to FILE")->type_name("FILE");
  app.add_option("--plot", out.plot, "write a chart of every figure to FILE (.svg or .png)")
      ->type_name("FILE");
  auto* compare_option =
      app.add_option("--compare", compare_paths, "judge each figure of B against A: --compare A B")
          ->type_name("FILE")->expected(2);
  auto* table_option = app.add_option("--table", table_paths, "set result files side by side")
                           ->type_name("FILE")->expected(1, 1000);
  auto* from_option =
      app.add_option("--from", from, "write the outputs of a result file again")->type_name("FILE");
  // NaN passes every range (each comparison with it is false) and would make every check of
  // the threshold false: a number must be finite before its range means anything.
  const CLI::Validator finite(
      [](std::string& text) {
        double v = 0;
        return CLI::detail::lexical_cast(text, v) && !std::isfinite(v)
                   ? "not a finite number: " + text
                   : std::string();
      },
      "FINITE");
  std::string baseline;
  auto* baseline_option =
      app.add_option("--baseline", baseline,
                     "the --table column the others are compared with (default: the first)")
          ->type_name("LABEL");
  auto* noise_option =
      app.add_option("--noise-threshold", noise_threshold,
                     "per cent a change must exceed to be better or worse (default 2)")
          ->type_name("PCT")->check(finite)->check(CLI::Range(0.0, 100.0));
  auto* fail_option =
      app.add_option("--fail-if-worse", fail_if_worse,
                     "status 3 when a figure is worse beyond noise by more than PCT per cent; "
                     "status 4 when a figure cannot be judged")
          ->type_name("PCT")->check(finite)->check(CLI::Range(0.0, 1000.0));
  bool allow_unjudged = false;
  auto* allow_unjudged_option = app.add_flag(
      "--allow-unjudged", allow_unjudged,
      "with --fail-if-worse: figures that cannot be judged (too few runs, in one file only) do "
      "not fail the check");
  compare_option->excludes(table_option)->excludes(from_option);
  table_option->excludes(from_option);
  noise_option->needs(compare_option);
  baseline_option->needs(table_option);
  fail_option->needs(compare_option);
  allow_unjudged_option->needs(fail_option);
  report::system::prepare_terminal();
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> args = report::system::arguments(argc, argv);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  const bool from_files = !compare_paths.empty() || !table_paths.empty() || !from.empty();
  if (from_files) {
    for (CLI::Option* o : run_options)
      if (o->count() > 0) {
        std::fprintf(stderr, "report: %s does nothing with --compare, --table or --from\n",
                     o->get_name().c_str());
        return 2;
      }
  }
  if (!out.plot.empty() && report::chart_type_of(out.plot) == report::chart_type::unknown) {
    std::fprintf(stderr, "report: %s: a chart is .svg or .png\n", out.plot.c_str());
    return 2;
  }
  if (!out.plot.empty() && report::chart_type_of(out.plot) == report::chart_type::png &&
      !report::system::png_refusal().empty()) {
    std::fprintf(stderr, "report: %s: %s\n", out.plot.c_str(), report::system::png_refusal().c_str());
    return 2;
  }

  if (from_files) {
    std::vector<std::string> inputs = compare_paths;
    inputs.insert(inputs.end(), table_paths.begin(), table_paths.end());
    inputs.push_back(from);
    if (!report_problem(report::check_output_paths(out.paths(), inputs))) return 2;
    try {
      if (!compare_paths.empty()) {
        const report::result a = report::read_result_file(compare_paths[0]);
        const report::result b = report::read_result_file(compare_paths[1]);
        // Named by their labels (else languages, host and commit); by file where those agree.
        std::string a_name = report::result_name(a), b_name = report::result_name(b);
        if (a_name == b_name) {
          a_name += " (" + file_name(compare_paths[0]) + ")";
          b_name += " (" + file_name(compare_paths[1]) + ")";
        }
        const report::comparison c =
            report::compare(a, b, a_name, b_name, noise_threshold / 100);
        const report::document d = report::document_of(c);
        std::cout << report::render_text(d) << std::flush;
        const bool written = write_documents(out, d, report::chart_of(c));
        if (fail_if_worse >= 0) {
          // A figure without a verdict has not passed the check: the gate says so with a status
          // of its own, unless told that is acceptable.
          const auto unjudged = report::unjudged(c);
          for (const auto& u : unjudged)
            std::fprintf(stderr, "report: could not judge %s\n", u.c_str());
          const auto worse = report::worse_than(c, fail_if_worse);
          for (const auto& w : worse)
            std::fprintf(stderr, "report: worse by more than %g %%: %s\n", fail_if_worse, w.c_str());
          if (!worse.empty()) return 3;
          if (!unjudged.empty() && !allow_unjudged) {
            std::fprintf(stderr,
                         "report: %zu figure(s) could not be judged; --allow-unjudged accepts "
                         "that\n", unjudged.size());
            return 4;
          }
        }
        return written ? 0 : 1;
      }
      std::vector<report::result> results;
      std::vector<std::string> names;
      for (const std::string& path : table_paths.empty() ? std::vector<std::string>{from} : table_paths) {
        results.push_back(report::read_result_file(path));
        names.push_back(report::result_name(results.back()));
      }
      // Two files of one host and commit would share a column name: the file tells them apart.
      for (size_t k = 0; k < names.size(); ++k)
        for (size_t m = 0; m < names.size(); ++m)
          if (k != m && names[k] == names[m]) {
            names[k] += " (" + file_name(table_paths[k]) + ")";
            break;
          }
      if (!table_paths.empty()) {
        size_t base = 0;
        if (!baseline.empty()) {
          base = size_t(std::find(names.begin(), names.end(), baseline) - names.begin());
          if (base == names.size()) {
            std::string known;
            for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "report: --baseline %s names no column; the columns are: %s\n",
                         baseline.c_str(), known.c_str());
            return 2;
          }
        }
        const report::document d = report::document_of(results, names, base);
        std::cout << report::render_text(d) << std::flush;
        return write_documents(out, d, report::chart_of(results, names)) ? 0 : 1;
      }
      const report::document d = report::document_of(results[0]);
      std::cout << report::render_text(d) << std::flush;
      return write_documents(out, d, report::chart_of(results[0])) ? 0 : 1;
    } catch (const report::invalid_result& e) {
      std::fprintf(stderr, "report: %s\n", e.what());
      return 2;
    }
  }

  std::vector<const report::program_screen*> programs;
  if (only.empty() || only == "console") programs.push_back(&report::console_program());
  if (only.empty() || only == "drawing") programs.push_back(&report::drawing_program());
  const std::map<std::string, std::string> paths = {{"console_benchmark", console_path},
                                                    {"drawing_benchmark", drawing_path}};
  const std::map<std::string, std::string> own_paths = {
      {"console_benchmark", own_console}, {"drawing_benchmark", own_drawing}};

  if (out.json.empty() && out.markdown.empty() && out.html.empty() && out.csv.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(report::file_path(results_dir), ec);
    if (ec) {
      std::fprintf(stderr, "report: %s: %s\n", results_dir.c_str(), ec.message().c_str());
      return 2;
    }
    const std::string stem = report::path_text(
        report::file_path(results_dir) /
        report::file_path(report::system::utc_time(std::time(nullptr), "%Y-%m-%d-%H%M%S") + "-" + report::system::host_name()));
    out.json = stem + ".json";
    out.markdown = stem + ".md";
    out.html = stem + ".html";
  }
  // A path that cannot be written is found now, not after an hour of runs; the programs run
  // are the command's inputs.
  std::vector<std::string> inputs;
  for (auto* p : programs) inputs.push_back(paths.at(p->name));
  if (!report_problem(report::check_output_paths(out.paths(), inputs))) return 2;

  // Ended by the user: stop the program that runs, keep the finished runs and give the
  // private X server back.
  report::system::catch_stops();

  bool needs_display = false;
  for (auto* p : programs) needs_display |= p->needs_display;
  std::unique_ptr<report::system::display_lease> x_server =
      report::system::private_display(needs_display);

  report::result r;
  r.created = report::system::utc_time(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ");
  r.label = label;
  r.runs_per_program = runs;
  r.warmup_runs = warmup;
  r.complete = false;
  std::vector<report::program_to_run> to_run;
  for (auto* p : programs)
    to_run.push_back({p->name, paths.at(p->name),
                      same_file(paths.at(p->name), own_paths.at(p->name))});
  r.env = report::environment_at_start(to_run, needs_display, x_server != nullptr);
  const double self_before = report::system::own_processor_seconds();
  const double children_before = report::system::programs_processor_seconds();
  // The file as it stands: after every run, so that a stop or a crash keeps what was done.
  auto save = [&] {
    // The report's own processor time against the programs': it must stay out of their way.
    r.env.report_processor_seconds =
        report::rounded(report::system::own_processor_seconds() - self_before, 1000);
    r.env.programs_processor_seconds =
        report::rounded(report::system::programs_processor_seconds() - children_before, 1000);
    report::system::facts_at_end(r.env);
    r.warnings = report::environment_warnings(r.env);
    for (const std::string& w : report::screen_warnings(r)) r.warnings.push_back(w);
    r.figures = report::collect_figures(programs, r.runs);
    if (out.json.empty()) return true;
    return report_problem(report::write_file(out.json, report::result_file_text(r)));
  };
  // Begun before the first run: even a report killed outright leaves a file that says it is
  // incomplete.
  if (!save()) return 1;
  if (!out.json.empty())
    std::fprintf(stderr, "report: the result file %s is written after every run\n", out.json.c_str());

  // Seconds a run of each program takes: a first guess, then the mean of the runs seen.
  std::map<std::string, std::pair<double, int>> seen;
  auto expected = [&](const report::program_screen* p) {
    auto it = seen.find(p->name);
    return it == seen.end() ? double(p->expected_seconds) : it->second.first / it->second.second;
  };
  progress_line progress;
  bool failed = false, saved = true;
  const int total = runs + warmup;
  for (size_t pi = 0; pi < programs.size() && !stop_request; ++pi) {
    const report::program_screen* p = programs[pi];
    for (int k = 1; k <= total && !stop_request; ++k) {
      const bool warming = k <= warmup;
      const int64_t start = now_ms();
      // Between two tests no marker shows; the last test stays named until the next begins.
      std::string test;
      auto on_progress = [&](const std::string& running, double elapsed) {
        if (!running.empty()) test = running;
        double left = std::max(0.0, expected(p) - elapsed) + expected(p) * (total - k);
        for (size_t later = pi + 1; later < programs.size(); ++later)
          left += expected(programs[later]) * total;
        const std::string head =
            p->name + (warming ? " warm-up run " + std::to_string(k) + " of " + std::to_string(warmup)
                               : " run " + std::to_string(k - warmup) + " of " + std::to_string(runs));
        progress.show(head + (test.empty() ? "" : ": " + test) + " - about " +
                          duration_text(left) + " left",
                      head + test);
      };
      report::run_record rec =
          report::run_once(*p, paths.at(p->name), k - warmup, on_progress, timeout, &stop_request);
      progress.end_line();
      auto& s = seen[p->name];
      s.first += double(now_ms() - start) / 1000.0;
      s.second += 1;
      if (stop_request) break;
      if (warming) {
        if (!rec.ok)
          std::fprintf(stderr, "report: %s warm-up run %d of %d failed: %s\n", p->name.c_str(), k,
                       warmup, rec.error.c_str());
        continue;
      }
      if (!rec.ok) {
        failed = true;
        std::fprintf(stderr, "report: %s run %d of %d failed: %s\n", p->name.c_str(), k - warmup,
                     runs, valid_text(rec.error).c_str());
      }
      r.runs.push_back(rec);
      saved = save();
    }
  }
  if (stop_request) {
    const int request = stop_request;
    r.stopped = "stopped by " + report::system::stop_cause(request) + " after " +
                std::to_string(r.runs.size()) + " finished run(s)";
    saved = save();
    const report::document d = report::document_of(r);
    write_documents(out, d, report::chart_of(r));
    if (!out.json.empty() && saved)
      std::fprintf(stderr, "report: stopped; the %zu finished run(s) are in %s (marked incomplete)\n",
                   r.runs.size(), out.json.c_str());
    else
      std::fprintf(stderr, "report: stopped\n");
    x_server.reset();
    // Standard output may be all that is kept of a stopped run (a CI log): the figures of the
    // finished runs and where the files are.
    std::cout << report::render_text(d);
    if (!out.paths().empty()) {
      std::cout << "\nFiles (incomplete):\n";
      for (const std::string& path : out.paths()) std::cout << "  " << path << "\n";
    }
    std::cout << std::flush;
    return report::system::end_stopped(request);
  }

  r.complete = true;
  saved = save();
  if (saved && !out.json.empty()) std::fprintf(stderr, "report: wrote %s\n", out.json.c_str());
  const report::document d = report::document_of(r);
  std::cout << report::render_text(d) << std::flush;
  const bool written = write_documents(out, d, report::chart_of(r));
  return failed || !written || !saved ? 1 : 0;
}
