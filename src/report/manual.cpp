// Writes benchmark_report's manual page and its bash completion from the option table, the
// outputs and the exit statuses that the parser and --help read (options.h, outputs.h), so
// that the three cannot drift apart. Run by the build:
//   report_manual man FILE VERSION       the manual page (roff, section 1)
//   report_manual completion FILE        the bash completion
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "options.h"
#include "outputs.h"
#include "system.h"

namespace {

using report::option_row;

// Text as roff prints it: a backslash is written \e, a hyphen that belongs to an option \-,
// and a line that would begin with a control character is kept from being read as a request.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The option as the manual shows it: "--runs N", "--compare FILE FILE".
std::string usage_of(const option_row& row) {
  std::string text = "\\fB" + roff(row.name) + "\\fR";
  if (row.max_values == 0 || row.value_hint.empty()) return text;
  const int shown = row.min_values == row.max_values ? row.max_values : 1;
  for (int i = 0; i < shown; ++i) text += " \\fI" + roff(row.value_hint) + "\\fR";
  if (row.max_values > shown) text += " ...";
  return text;
}

// What the parser holds the option to, in words.
std::string rules_of(const option_row& row) {
  std::string rules;
  auto add = [&](const std::string& rule) { rules += (rules.empty() ? "" : "; ") + rule; };
  if (!row.values.empty()) {
    std::string values;
    for (const std::string& v : row.values) values += (values.empty() ? "" : ", ") + v;
    add("one of " + values);
  }
  if (row.range)
    add("from " + number_text(row.range->low) + " to " + number_text(row.range->high));
  if (row.max_values > 1 && row.min_values != row.max_values)
    add("up to " + std::to_string(row.max_values) + " files");
  if (!row.needs.empty()) add("only with " + row.needs);
  for (const std::string& other : row.excludes) add("not with " + other);
  if (row.of_the_runs) add("not with --compare, --table or --from");
  return rules;
}

std::string manual(const std::string& version) {
  std::ostringstream m;
  m << ".TH BENCHMARK_REPORT 1 \"\" \"performance-tests " << roff(version)
    << "\" \"User Commands\"\n"
    << ".SH NAME\nbenchmark_report \\- run the performance tests several times and keep their "
       "figures\n"
    << ".SH SYNOPSIS\n"
    << ".B benchmark_report\n[\\fIoptions\\fR]\n.br\n"
    << ".B benchmark_report \\-\\-compare\n\\fIA.json\\fR \\fIB.json\\fR [\\fIoptions\\fR]\n.br\n"
    << ".B benchmark_report \\-\\-table\n\\fIA.json\\fR \\fIB.json\\fR ... [\\fIoptions\\fR]\n"
       ".br\n"
    << ".B benchmark_report \\-\\-from\n\\fIA.json\\fR [\\fIoptions\\fR]\n"
    << ".SH DESCRIPTION\n" << roff(report::report_description) << "\n"
    << ".PP\n" << roff(report::system::where_programs_are()) << "\n"
    << ".SH OPTIONS\n";
  for (const option_row& row : report::option_table()) {
    m << ".TP\n" << usage_of(row) << "\n" << roff(row.help);
    const std::string rules = rules_of(row);
    if (!rules.empty()) m << " (" << roff(rules) << ")";
    m << ".\n";
  }
  m << ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nprint the options and exit statuses, then end.\n"
    << ".TP\n\\fB\\-V\\fR, \\fB\\-\\-version\\fR\nprint the version and the commit the report "
       "was built from, then end.\n"
    << ".SH EXIT STATUS\n";
  for (const report::exit_status_row& row : report::exit_statuses())
    m << ".TP\n.B " << roff(row.status) << "\n" << roff(row.meaning) << ".\n";
  m << ".SH FILES\n.TP\n.I results/\nthe result file (JSON), Markdown and HTML of a run when no "
       "output file is named.\n"
    << ".SH SEE ALSO\n.BR console_benchmark (1),\n.BR drawing_benchmark (1)\n";
  return m.str();
}

// bash: the options, their fixed values, files where a file is named (result files for the
// commands that read them) and folders for a folder.
std::string completion() {
  std::string all_options = "-h --help -V --version";
  std::string fixed, any_file, result_files, folders, no_value;
  for (const option_row& row : report::option_table()) {
    all_options += " " + row.name;
    if (row.max_values == 0) continue;
    if (!row.values.empty()) {
      std::string values;
      for (const std::string& v : row.values) values += (values.empty() ? "" : " ") + v;
      fixed += "    " + row.name + ") COMPREPLY=($(compgen -W '" + values +
               "' -- \"$cur\")); return ;;\n";
    } else if (row.value_hint == "DIR") {
      folders += (folders.empty() ? "" : "|") + row.name;
    } else if (row.value_hint == "FILE" && row.output() == nullptr) {
      result_files += (result_files.empty() ? "" : "|") + row.name;
    } else if (row.value_hint == "FILE" || row.value_hint == "PATH") {
      any_file += (any_file.empty() ? "" : "|") + row.name;
    } else {
      no_value += (no_value.empty() ? "" : "|") + row.name;
    }
  }
  std::string c =
      "# bash completion for benchmark_report, written by the build from the report's option "
      "table.\n"
      "_benchmark_report() {\n"
      "  local cur prev words cword\n"
      "  _init_completion || return\n"
      "  case $prev in\n" + fixed;
  if (!folders.empty()) c += "    " + folders + ") _filedir -d; return ;;\n";
  if (!any_file.empty()) c += "    " + any_file + ") _filedir; return ;;\n";
  if (!result_files.empty()) c += "    " + result_files + ") _filedir json; return ;;\n";
  if (!no_value.empty()) c += "    " + no_value + ") return ;;\n";
  c += "  esac\n"
       "  if [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W '" + all_options + "' -- \"$cur\"))\n"
       "    return\n"
       "  fi\n"
       "  # The further files of --compare and --table.\n"
       "  _filedir json\n"
       "} &&\n"
       "  complete -F _benchmark_report benchmark_report\n";
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 2 ? argv[1] : "";
  std::string text;
  if (what == "man" && argc == 4)
    text = manual(argv[3]);
  else if (what == "completion" && argc == 3)
    text = completion();
  else {
    std::fprintf(stderr, "usage: report_manual man FILE VERSION | completion FILE\n");
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "report_manual: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
