// The report as a user runs it from a shell: its status and both streams read back, and result
// files of the fixture for it to read. Needs BENCHMARK_REPORT, the report's path.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "figure_fixture.h"
#include "result_json.h"
#include "temp_files.h"

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct outcome {
  int status;
  std::string out, err;
};

// Runs benchmark_report with args; env is put before it as the shell would ("PATH=... ").
inline outcome run_report(const temp_dir& dir, const std::string& args,
                          const std::string& env = "") {
  const std::string out = dir.file("stdout"), err = dir.file("stderr");
  const std::string command = env + " '" BENCHMARK_REPORT "' " + args + " >'" + out + "' 2>'" +
                              err + "' </dev/null";
  const int st = std::system(command.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_text(out), read_text(err)};
}

// The HTML GitHub-flavoured Markdown gives for a file (cmark-gfm with its tables and task
// lists).
inline std::string gfm_html(const std::string& markdown_path) {
  FILE* p = popen(("cmark-gfm -e table -e tasklist '" + markdown_path + "'").c_str(), "r");
  std::string html;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, n);
  if (p) pclose(p);
  return html;
}

// A result file of the fixture with the given runs of test_1 and test_2.
inline std::string result_file(const temp_dir& dir, const std::string& name,
                               const std::string& label, std::vector<int64_t> test_1,
                               std::vector<int64_t> test_2) {
  report::result r = fixture_result();
  r.label = label;
  r.runs_per_program = int(test_1.size());
  // A figure no run showed is not in the file.
  r.figures.clear();
  if (!test_1.empty()) r.figures.push_back(figure("test_1", "ms", false, test_1));
  if (!test_2.empty()) r.figures.push_back(figure("test_2", "ms", false, test_2));
  runs_from_figures(r);
  const std::string path = dir.file(name);
  write_text(path, report::result_file_text(r));
  return path;
}
