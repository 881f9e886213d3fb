// The report's options: one table, declared to CLI11 from it, then checked together.
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "build_mark.h"
#include "chart.h"
#include "results.h"
#include "system.h"

namespace report {

namespace {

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

// A per cent is written in decimal digits ("5", "2.5"): CLI11 would also read "0x10" as 16
// and "1e1" as 10, which nobody means as a threshold.
const CLI::Validator decimal(
    [](std::string& text) {
      const size_t digits = text.find_first_not_of("0123456789", text[0] == '-' || text[0] == '+');
      const bool whole = digits == std::string::npos;
      const bool fraction = !whole && text[digits] == '.' &&
                            text.find_first_not_of("0123456789", digits + 1) == std::string::npos;
      const bool any_digit = text.find_first_of("0123456789") != std::string::npos;
      return (whole || fraction) && any_digit ? std::string()
                                              : "not a number in decimal digits: " + text;
    },
    "DECIMAL");

// A value that names something (a file, a folder, a program, a column) names nothing when it is
// empty: --csv '' would otherwise write no CSV and say nothing of it.
const CLI::Validator named(
    [](std::string& text) { return text.empty() ? std::string("an empty name names nothing") : ""; },
    "NAMED");

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

CLI::Option* declare(CLI::App& app, const option_row& row, options& o) {
  CLI::Option* option = std::visit(
      overloaded{
          [&](bool options::*field) { return app.add_flag(row.name, o.*field, row.help); },
          [&](const output_format* format) {
            const size_t k = size_t(format - output_formats().data());
            return app.add_option(row.name, o.out.files[k], row.help)->check(named);
          },
          [&](int options::*field) {
            CLI::Option* option = app.add_option(row.name, o.*field, row.help);
            if (row.range) option->check(CLI::Range(int(row.range->low), int(row.range->high)));
            return option;
          },
          [&](double options::*field) {
            CLI::Option* option =
                app.add_option(row.name, o.*field, row.help)->check(finite)->check(decimal);
            if (row.range) option->check(CLI::Range(row.range->low, row.range->high));
            return option;
          },
          [&](auto field) {
            CLI::Option* option = app.add_option(row.name, o.*field, row.help);
            // A label is free text, and an empty one is no label.
            return row.value_hint == "TEXT" ? option : option->check(named);
          }},
      row.field);
  if (!row.value_hint.empty()) option->type_name(row.value_hint);
  if (!row.values.empty()) option->check(CLI::IsMember(row.values));
  if (row.min_values != 1 || row.max_values != 1) {
    if (row.max_values > 0) option->expected(row.min_values, row.max_values);
  }
  return option;
}

// What CLI11 cannot say: an option of the runs with a command on result files, a chart that is
// neither .svg nor .png, a .png where none can be made. Returns the exit status, -1 when the
// command goes on.
int check_together(const CLI::App& app, const options& o) {
  if (!o.compare_paths.empty() || !o.table_paths.empty() || !o.from.empty()) {
    for (const option_row& row : option_table())
      if (row.of_the_runs && app.count(row.name) > 0) {
        std::fprintf(stderr, "report: %s does nothing with --compare, --table or --from\n",
                     row.name.c_str());
        return 2;
      }
  }
  const auto& formats = output_formats();
  for (size_t k = 0; k < formats.size(); ++k) {
    const std::string& path = o.out.files[k];
    if (path.empty() || formats[k].kind != output_kind::chart) continue;
    if (chart_type_of(path) == chart_type::unknown) {
      std::fprintf(stderr, "report: %s: a chart is .svg or .png\n", path.c_str());
      return 2;
    }
    if (needs_chart_converter(formats[k], path) && !system::png_refusal().empty()) {
      std::fprintf(stderr, "report: %s: %s\n", path.c_str(), system::png_refusal().c_str());
      return 2;
    }
  }
  return -1;
}

}  // namespace

std::string version_text() {
  const build_mark own = own_build_mark();
  return "benchmark_report " + own.version + " (commit " + own.commit.value_or("unknown") +
         (own.tree_clean == false ? ", with uncommitted changes" : "") + ")";
}

int parse_options(int argc, char** argv, options& o) {
  CLI::App app{report_description, "benchmark_report"};
  app.set_version_flag("-V,--version", version_text(), "print the version and commit, then end");
  app.footer(help_footer());
  o.own_console = system::own_program("console_benchmark");
  o.own_drawing = system::own_program("drawing_benchmark");
  o.console_path = system::default_program("console_benchmark");
  o.drawing_path = system::default_program("drawing_benchmark");
  o.results_dir = system::default_results_dir();
  for (const option_row& row : option_table()) declare(app, row, o);
  for (const option_row& row : option_table()) {
    CLI::Option* option = app.get_option(row.name);
    if (!row.needs.empty()) option->needs(app.get_option(row.needs));
    for (const std::string& other : row.excludes) option->excludes(app.get_option(other));
  }
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> args = system::arguments(argc, argv);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return check_together(app, o);
}

}  // namespace report
