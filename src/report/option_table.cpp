// The report's options and outputs as data: the parser, --help, the manual and the tests of the
// pages that list them read these rows.
#include "options.h"

#include <algorithm>

#include "results.h"
#include "system.h"

namespace report {

// The text --help shows above the options; the manual page prints the same text under DESCRIPTION,
// so both say the same.
const char report_description[] =
    "Runs console_benchmark and drawing_benchmark several times as a user does (in a "
    "pseudo-terminal on Linux, in a console of their own on Windows), reads their figures "
    "off the screen and reports each figure's median with its interval, the runs and the "
    "environment. Progress goes to standard error, the figures to standard output. "
    "--compare judges two result files, --table sets several side by side, --from writes "
    "one again.";

// Built once, on the first call; help_footer and the manual both list these rows in this order, so
// a status added here shows in both.
const std::vector<exit_status_row>& exit_statuses() {
  static const std::vector<exit_status_row> rows = {
      {"0", "every run gave its figures and every file was written (with --fail-if-worse: no "
            "figure worse beyond the limit, and every figure judged or --allow-unjudged)"},
      {"1", "a run failed, or a file or the chart could not be written (the rest is still "
            "written)"},
      {"2", "a bad option, an output path that cannot be written or names an input, or a "
            "result file the report refuses"},
      {"3", "--fail-if-worse finds a figure worse by more than its limit"},
      {"4", "--fail-if-worse could not judge a figure (too few runs, in one file only)"},
      {"128 + the signal", "stopped (the finished runs are kept)"},
  };
  return rows;
}

namespace {

// text in lines of at most width columns.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  // Starts with one empty line so the first word always has a line to join; a line is only ended
  // when it already holds a word, so a word longer than width stands alone on its line. Example:
  // "a bb ccc" at width 4 gives "a bb" (1 + 1 + 2 = 4) and then "ccc" (4 + 1 + 3 > 4).
  std::vector<std::string> lines(1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
      lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + word;
    // Steps past the space; at the last word this goes beyond size() and the loop ends.
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Shown by parse_options as the footer of --help.
std::string help_footer() {
  std::string text = "Programs and files:\n";
  for (const std::string& line : wrapped(system::where_programs_are(), 88))
    text += "  " + line + "\n";
  text += "\nExit status:\n";
  for (const exit_status_row& row : exit_statuses()) {
    std::string status = "  " + row.status;
    // The status column is at least 20 columns wide, with at least two spaces after the status: "
    // 0" is padded to 20 columns, and "  128 + the signal" (18 characters) is padded to 20 as
    // well.
    status.resize(std::max<size_t>(status.size() + 2, 20), ' ');
    for (const std::string& line : wrapped(row.meaning, 70)) {
      text += status + line + "\n";
      // Later lines of the same meaning are indented by the same 20 columns, so they line up under
      // the first.
      status = std::string(20, ' ');
    }
  }
  return text;
}

// Only rows made by output_option hold an output_format pointer; every other row gives nullptr.
// The completion relies on this to tell result files from files that are written.
const output_format* option_row::output() const {
  const auto* format = std::get_if<const output_format*>(&field);
  return format ? *format : nullptr;
}

namespace {

// The other fields keep their defaults: exactly one value, no range, any value, no needs and no
// excludes.
option_row row(const char* name, const char* value_hint, const char* help, option_field field) {
  option_row r;
  r.name = name;
  r.value_hint = value_hint;
  r.help = help;
  r.field = field;
  return r;
}

// This helper and the ones below take the row by value and return the changed copy, so they nest,
// as in excluding(counted(row(...))).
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

// The row copies the strings, but it keeps a pointer to format itself; declare turns that pointer
// into an index into output_formats().
option_row output_option(const output_format& format) {
  option_row r = row(format.option.c_str(), format.file_hint.c_str(), format.help.c_str(), &format);
  // A result file comes only from the runs, so naming one is refused with --compare, --table or
  // --from.
  return format.kind == output_kind::result_file ? of_the_runs(r) : r;
}

// The order of the rows is the order of --help, the manual and the completion. parse_options links
// needs and excludes to their options by name, so each name given there must be a row here.
std::vector<option_row> make_option_table() {
  std::vector<option_row> rows = {
      bounded(row("--runs", "N", "runs of each program (default 3)", &options::runs), 1, max_runs),
      bounded(row("--warmup", "N", "runs of each program before the counted ones (default 0)",
                  &options::warmup),
              0, max_warmup_runs),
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
  // This marks only the run options listed above, before the outputs and the commands are added.
  for (option_row& r : rows) r = of_the_runs(r);
  for (const output_format& format : output_formats()) rows.push_back(output_option(format));
  // The commands and their options are not of the runs; check_together skips them when a command
  // on result files is given.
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
  // A static local: the table is built on the first call and then shared, so the references to its
  // rows stay valid for the rest of the program.
  static const std::vector<option_row> rows = make_option_table();
  return rows;
}

}  // namespace report
