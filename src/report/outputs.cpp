// The files a command writes besides standard output.
#include "outputs.h"

#include <cstdio>

#include "files.h"

namespace report {

namespace {

bool write_output(const std::string& path, const std::string& text) {
  if (path.empty()) return true;
  if (!report_problem(write_file(path, text))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

bool write_output_chart(const std::string& path, const chart& c) {
  if (!report_problem(write_chart(c, path))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

}  // namespace

std::vector<std::string> outputs::paths() const {
  std::vector<std::string> p;
  for (const std::string* s : {&json, &markdown, &html, &csv, &plot})
    if (!s->empty()) p.push_back(*s);
  return p;
}

bool report_problem(const std::string& problem) {
  if (problem.empty()) return true;
  std::fprintf(stderr, "report: %s\n", problem.c_str());
  return false;
}

bool write_documents(const outputs& out, const document& d, const chart& c) {
  bool ok = write_output(out.markdown, render_markdown(d));
  ok &= write_output(out.html, render_html(d));
  ok &= write_output(out.csv, render_csv(d));
  if (!out.plot.empty()) ok &= write_output_chart(out.plot, c);
  return ok;
}

}  // namespace report
