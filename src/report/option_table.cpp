// The report's options and outputs as data: the parser, --help, the manual and the tests of the
// pages that list them read these rows.
#include "options.h"

#include "results.h"

namespace report {

const char report_description[] =
    "Runs console_benchmark and drawing_benchmark several times as a user does (in a "
    "pseudo-terminal on Linux, in a console of their own on Windows), reads their figures "
    "off the screen and reports each figure's median with its interval, the runs and the "
    "environment. Progress goes to standard error, the figures to standard output. "
    "--compare judges two result files, --table sets several side by side, --from writes "
    "one again.";

const output_format* option_row::output() const {
  const auto* format = std::get_if<const output_format*>(&field);
  return format ? *format : nullptr;
}

namespace {

option_row row(const char* name, const char* value_hint, const char* help, option_field field) {
  option_row r;
  r.name = name;
  r.value_hint = value_hint;
  r.help = help;
  r.field = field;
  return r;
}

option_row bounded(option_row r, double low, double high) {
  r.range = value_range{low, high};
  return r;
}

option_row one_of(option_row r, std::vector<std::string> values) {
  r.values = std::move(values);
  return r;
}

option_row counted(option_row r, int min_values, int max_values) {
  r.min_values = min_values;
  r.max_values = max_values;
  return r;
}

option_row needing(option_row r, const char* other) {
  r.needs = other;
  return r;
}

option_row excluding(option_row r, std::vector<std::string> others) {
  r.excludes = std::move(others);
  return r;
}

option_row of_the_runs(option_row r) {
  r.of_the_runs = true;
  return r;
}

option_row output_option(const output_format& format) {
  option_row r = row(format.option.c_str(), format.file_hint.c_str(), format.help.c_str(), &format);
  return format.kind == output_kind::result_file ? of_the_runs(r) : r;
}

std::vector<option_row> make_option_table() {
  std::vector<option_row> rows = {
      bounded(row("--runs", "N", "runs of each program (default 3)", &options::runs), 1, max_runs),
      bounded(row("--warmup", "N", "runs of each program before the counted ones (default 0)",
                  &options::warmup),
              0, 100),
      one_of(row("--only", "console|drawing", "run one program only", &options::only),
             {"console", "drawing"}),
      bounded(row("--timeout", "SECONDS",
                  "seconds a run may take to reach its closing line (default 900)",
                  &options::timeout),
              1, 86400),
      row("--label", "TEXT", "what this result is called in tables (default: host and commit)",
          &options::label),
      row("--console-program", "PATH", "the console_benchmark to run", &options::console_path),
      row("--drawing-program", "PATH", "the drawing_benchmark to run", &options::drawing_path),
      row("--results-dir", "DIR", "where the default files go when no output file is named",
          &options::results_dir),
  };
  for (option_row& r : rows) r = of_the_runs(r);
  for (const output_format& format : output_formats()) rows.push_back(output_option(format));
  for (option_row r : {
           excluding(counted(row("--compare", "FILE",
                                 "judge each figure of B against A: --compare A B",
                                 &options::compare_paths),
                             2, 2),
                     {"--table", "--from"}),
           excluding(counted(row("--table", "FILE", "set result files side by side",
                                 &options::table_paths),
                             1, 1000),
                     {"--from"}),
           row("--from", "FILE", "write the outputs of a result file again", &options::from),
           needing(row("--baseline", "LABEL",
                       "the --table column the others are compared with (default: the first)",
                       &options::baseline),
                   "--table"),
           needing(bounded(row("--noise-threshold", "PCT",
                               "per cent a change must exceed to be better or worse (default 2)",
                               &options::noise_threshold),
                           0, 100),
                   "--compare"),
           needing(bounded(row("--fail-if-worse", "PCT",
                               "status 3 when a figure is worse beyond noise by more than PCT "
                               "per cent; status 4 when a figure cannot be judged",
                               &options::fail_if_worse),
                           0, 1000),
                   "--compare"),
           needing(counted(row("--allow-unjudged", "",
                               "with --fail-if-worse: figures that cannot be judged (too few "
                               "runs, in one file only) do not fail the check",
                               &options::allow_unjudged),
                           0, 0),
                   "--fail-if-worse"),
       })
    rows.push_back(r);
  return rows;
}

}  // namespace

const std::vector<option_row>& option_table() {
  static const std::vector<option_row> rows = make_option_table();
  return rows;
}

}  // namespace report
