// The commands on result files: --compare, --table and --from. Each checks its output paths
// before it reads a file, and refuses a file the report cannot read with status 2.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>

#include "commands.h"
#include "file_names.h"
#include "files.h"
#include "result_json.h"

namespace report {

namespace {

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
    std::fprintf(stderr, "report: %s\n", e.what());
    return 2;
  }
}

// The results of the files at paths, each named by its label (else languages, host and
// commit); two of one name are told apart by their files.
void read_results(const std::vector<std::string>& paths, std::vector<result>& results,
                  std::vector<std::string>& names) {
  for (const std::string& path : paths) {
    results.push_back(read_result_file(path));
    names.push_back(result_name(results.back()));
  }
  for (size_t k = 0; k < names.size(); ++k)
    for (size_t m = 0; m < names.size(); ++m)
      if (k != m && names[k] == names[m]) {
        names[k] += " (" + file_name(paths[k]) + ")";
        break;
      }
}

}  // namespace

int compare_command(const options& o) {
  return on_result_files(o, [&] {
    const result a = read_result_file(o.compare_paths[0]);
    const result b = read_result_file(o.compare_paths[1]);
    // Named by their labels (else languages, host and commit); by file where those agree.
    std::string a_name = result_name(a), b_name = result_name(b);
    if (a_name == b_name) {
      a_name += " (" + file_name(o.compare_paths[0]) + ")";
      b_name += " (" + file_name(o.compare_paths[1]) + ")";
    }
    const comparison c = compare(a, b, a_name, b_name, o.noise_threshold / 100);
    const document d = document_of(c);
    std::cout << render_text(d) << std::flush;
    const bool written = write_documents(o.out, d, chart_of(c));
    if (o.fail_if_worse >= 0) {
      // A figure without a verdict has not passed the check: the gate says so with a status
      // of its own, unless told that is acceptable.
      const auto not_judged = unjudged(c);
      for (const auto& u : not_judged)
        std::fprintf(stderr, "report: could not judge %s\n", u.c_str());
      const auto worse = worse_than(c, o.fail_if_worse);
      for (const auto& w : worse)
        std::fprintf(stderr, "report: worse by more than %g %%: %s\n", o.fail_if_worse,
                     w.c_str());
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
                     o.baseline.c_str(), known.c_str());
        return 2;
      }
    }
    const document d = document_of(results, names, base);
    std::cout << render_text(d) << std::flush;
    return write_documents(o.out, d, chart_of(results, names)) ? 0 : 1;
  });
}

int from_command(const options& o) {
  return on_result_files(o, [&] {
    const result r = read_result_file(o.from);
    const document d = document_of(r);
    std::cout << render_text(d) << std::flush;
    return write_documents(o.out, d, chart_of(r)) ? 0 : 1;
  });
}

}  // namespace report
