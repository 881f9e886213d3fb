// The commands on result files: --compare, --table and --from. Each checks its output paths
// before it reads a file, and refuses a file the report cannot read with status 2.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>

#include "commands.h"
#include "file_names.h"
#include "files.h"
#include "result_json.h"
#include "system.h"
#include "text.h"

namespace report {

namespace {

// What a line may hold on the terminal standard output goes to: one less than its columns, so
// that the cursor never waits at the edge to wrap; 0 (whole lines) for a file or a pipe.
size_t terminal_width() {
  const int columns = system::stdout_terminal_columns();
  return columns > 1 ? size_t(columns - 1) : 0;
}

// A file's own name, which tells apart results that are named alike.
std::string file_name(const std::string& path) {
  return path_text(file_path(path).filename());
}

int on_result_files(const options& o, const std::function<int()>& command) {
  std::vector<std::string> inputs = o.compare_paths;
  inputs.insert(inputs.end(), o.table_paths.begin(), o.table_paths.end());
  inputs.push_back(o.from);
  if (!report_problem(check_output_paths(o.out.paths(), inputs))) return 2;
  try {
    return command();
  } catch (const invalid_result& e) {
    std::fprintf(stderr, "report: %s\n", printable(e.what()).c_str());
    return 2;
  }
}

// Adds to each name that another one shares what of_file says of its file.
std::vector<std::string> told_apart(const std::vector<std::string>& names,
                                    const std::vector<std::string>& paths,
                                    const std::function<std::string(const std::string&)>& of_file) {
  std::vector<std::string> out = names;
  for (size_t k = 0; k < names.size(); ++k)
    if (std::count(names.begin(), names.end(), names[k]) > 1) out[k] += " (" + of_file(paths[k]) + ")";
  return out;
}

// Results named by their labels (else languages, host and commit): every one of a name that
// several share is told apart by its file's name, or by its path where those agree too.
std::vector<std::string> result_names(const std::vector<std::string>& names,
                                      const std::vector<std::string>& paths) {
  const std::vector<std::string> by_file = told_apart(names, paths, file_name);
  const std::vector<std::string> by_path =
      told_apart(names, paths, [](const std::string& path) { return path; });
  std::vector<std::string> out = by_file;
  for (size_t k = 0; k < out.size(); ++k)
    if (std::count(by_file.begin(), by_file.end(), by_file[k]) > 1) out[k] = by_path[k];
  return out;
}

// The results of the files at paths, and their names.
void read_results(const std::vector<std::string>& paths, std::vector<result>& results,
                  std::vector<std::string>& names) {
  std::vector<std::string> given;
  for (const std::string& path : paths) {
    results.push_back(read_result_file(path));
    given.push_back(result_name(results.back()));
  }
  names = result_names(given, paths);
}

}  // namespace

int compare_command(const options& o) {
  return on_result_files(o, [&] {
    std::vector<result> files;
    std::vector<std::string> names;
    read_results(o.compare_paths, files, names);
    const result& a = files[0];
    const result& b = files[1];
    comparison c = compare(a, b, names[0], names[1], o.noise_threshold / 100);
    std::error_code ec;
    c.one_file = std::filesystem::equivalent(file_path(o.compare_paths[0]),
                                             file_path(o.compare_paths[1]), ec);
    const document d = document_of(c);
    std::cout << render_text(d, terminal_width()) << std::flush;
    const bool written = write_documents(o.out, d, chart_of(c));
    if (o.fail_if_worse >= 0) {
      // A figure without a verdict has not passed the check: the gate says so with a status
      // of its own, unless told that is acceptable.
      const auto not_judged = unjudged(c);
      for (const auto& u : not_judged)
        std::fprintf(stderr, "report: could not judge %s\n", printable(u).c_str());
      const auto worse = worse_than(c, o.fail_if_worse);
      for (const auto& w : worse)
        std::fprintf(stderr, "report: worse by more than %g %%: %s\n", o.fail_if_worse,
                     printable(w).c_str());
      if (!worse.empty()) return 3;
      if (!not_judged.empty() && !o.allow_unjudged) {
        std::fprintf(stderr,
                     "report: %zu figure(s) could not be judged; --allow-unjudged accepts "
                     "that\n", not_judged.size());
        return 4;
      }
    }
    return written ? 0 : 1;
  });
}

int table_command(const options& o) {
  return on_result_files(o, [&] {
    std::vector<result> results;
    std::vector<std::string> names;
    read_results(o.table_paths, results, names);
    size_t base = 0;
    if (!o.baseline.empty()) {
      base = size_t(std::find(names.begin(), names.end(), o.baseline) - names.begin());
      if (base == names.size()) {
        std::string known;
        for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "report: --baseline %s names no column; the columns are: %s\n",
                     printable(o.baseline).c_str(), printable(known).c_str());
        return 2;
      }
    }
    const document d = document_of(results, names, base);
    std::cout << render_text(d, terminal_width()) << std::flush;
    return write_documents(o.out, d, chart_of(results, names)) ? 0 : 1;
  });
}

int from_command(const options& o) {
  return on_result_files(o, [&] {
    const result r = read_result_file(o.from);
    const document d = document_of(r);
    std::cout << render_text(d, terminal_width()) << std::flush;
    return write_documents(o.out, d, chart_of(r)) ? 0 : 1;
  });
}

}  // namespace report
