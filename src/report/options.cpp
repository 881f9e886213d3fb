// The report's options and their checks (CLI11).
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart.h"
#include "results.h"
#include "system.h"

namespace report {

int parse_options(int argc, char** argv, options& o) {
  CLI::App app{
      "Runs console_benchmark and drawing_benchmark several times as a user does (in a "
      "pseudo-terminal on Linux, in a console of their own on Windows), reads their figures "
      "off the screen and reports each figure's median with its interval, the runs and the "
      "environment. Progress goes to standard error, the figures to standard output. "
      "--compare judges two result files, --table sets several side by side, --from writes "
      "one again.",
      "benchmark_report"};
  o.own_console = system::default_program("console_benchmark", REPORT_CONSOLE_BENCHMARK);
  o.own_drawing = system::default_program("drawing_benchmark", REPORT_DRAWING_BENCHMARK);
  o.console_path = o.own_console;
  o.drawing_path = o.own_drawing;
  o.results_dir = system::default_results_dir(REPORT_SOURCE_DIR);
  // Options of the runs: refused with --compare, --table and --from, where they would do nothing.
  std::vector<CLI::Option*> run_options = {
      app.add_option("--runs", o.runs, "runs of each program (default 3)")
          ->type_name("N")->check(CLI::Range(1, max_runs)),
      app.add_option("--warmup", o.warmup, "runs of each program before the counted ones (default 0)")
          ->type_name("N")->check(CLI::Range(0, 100)),
      app.add_option("--only", o.only, "run one program only")
          ->type_name("console|drawing")->check(CLI::IsMember({"console", "drawing"})),
      app.add_option("--timeout", o.timeout,
                     "seconds a run may take to reach its closing line (default 900)")
          ->type_name("SECONDS")->check(CLI::Range(1, 86400)),
      app.add_option("--label", o.label, "what this result is called in tables (default: host and commit)")
          ->type_name("TEXT"),
      app.add_option("--json", o.out.json, "write the result file (JSON) to FILE, after every run")
          ->type_name("FILE"),
      app.add_option("--console-program", o.console_path, "the console_benchmark to run")
          ->type_name("PATH"),
      app.add_option("--drawing-program", o.drawing_path, "the drawing_benchmark to run")
          ->type_name("PATH"),
      app.add_option("--results-dir", o.results_dir,
                     "where the default files go when no output file is named")
          ->type_name("DIR"),
  };
  app.add_option("--markdown", o.out.markdown, "write the report as Markdown to FILE")->type_name("FILE");
  app.add_option("--html", o.out.html, "write the report as one self-contained HTML page to FILE")
      ->type_name("FILE");
  app.add_option("--csv", o.out.csv, "write the figures' table as CSV to FILE")->type_name("FILE");
  app.add_option("--plot", o.out.plot, "write a chart of every figure to FILE (.svg or .png)")
      ->type_name("FILE");
  auto* compare_option =
      app.add_option("--compare", o.compare_paths, "judge each figure of B against A: --compare A B")
          ->type_name("FILE")->expected(2);
  auto* table_option = app.add_option("--table", o.table_paths, "set result files side by side")
                           ->type_name("FILE")->expected(1, 1000);
  auto* from_option =
      app.add_option("--from", o.from, "write the outputs of a result file again")->type_name("FILE");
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
  auto* baseline_option =
      app.add_option("--baseline", o.baseline,
                     "the --table column the others are compared with (default: the first)")
          ->type_name("LABEL");
  auto* noise_option =
      app.add_option("--noise-threshold", o.noise_threshold,
                     "per cent a change must exceed to be better or worse (default 2)")
          ->type_name("PCT")->check(finite)->check(CLI::Range(0.0, 100.0));
  auto* fail_option =
      app.add_option("--fail-if-worse", o.fail_if_worse,
                     "status 3 when a figure is worse beyond noise by more than PCT per cent; "
                     "status 4 when a figure cannot be judged")
          ->type_name("PCT")->check(finite)->check(CLI::Range(0.0, 1000.0));
  auto* allow_unjudged_option = app.add_flag(
      "--allow-unjudged", o.allow_unjudged,
      "with --fail-if-worse: figures that cannot be judged (too few runs, in one file only) do "
      "not fail the check");
  compare_option->excludes(table_option)->excludes(from_option);
  table_option->excludes(from_option);
  noise_option->needs(compare_option);
  baseline_option->needs(table_option);
  fail_option->needs(compare_option);
  allow_unjudged_option->needs(fail_option);
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> args = system::arguments(argc, argv);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (!o.compare_paths.empty() || !o.table_paths.empty() || !o.from.empty()) {
    for (CLI::Option* option : run_options)
      if (option->count() > 0) {
        std::fprintf(stderr, "report: %s does nothing with --compare, --table or --from\n",
                     option->get_name().c_str());
        return 2;
      }
  }
  if (!o.out.plot.empty() && chart_type_of(o.out.plot) == chart_type::unknown) {
    std::fprintf(stderr, "report: %s: a chart is .svg or .png\n", o.out.plot.c_str());
    return 2;
  }
  if (!o.out.plot.empty() && chart_type_of(o.out.plot) == chart_type::png &&
      !system::png_refusal().empty()) {
    std::fprintf(stderr, "report: %s: %s\n", o.out.plot.c_str(), system::png_refusal().c_str());
    return 2;
  }
  return -1;
}

}  // namespace report
