// The report's outputs, one row each, and their writing. An output is added here: its
// renderer, its row, and a case in the tests of the rendered files.
#include "outputs.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "files.h"
#include "system.h"

namespace report {

namespace {

bool write_output(const std::string& path, const std::string& text) {
  if (!report_problem(write_file(path, text))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

bool write_output_chart(const std::string& path, const chart& c) {
  if (!report_problem(write_chart(c, path))) return false;
  std::fprintf(stderr, "report: wrote %s\n", path.c_str());
  return true;
}

size_t row_of(output_kind kind) {
  const auto& rows = output_formats();
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].kind == kind) return k;
  throw std::logic_error("no output of this kind");
}

}  // namespace

const std::vector<output_format>& output_formats() {
  static const std::vector<output_format> rows = {
      {"--json", "FILE", "write the result file (JSON) to FILE, after every run",
       output_kind::result_file, nullptr, ".json"},
      {"--markdown", "FILE", "write the report as Markdown to FILE", output_kind::document,
       render_markdown, ".md"},
      {"--html", "FILE", "write the report as one self-contained HTML page to FILE",
       output_kind::document, render_html, ".html"},
      {"--csv", "FILE", "write the figures' table as CSV to FILE", output_kind::document,
       render_csv, ""},
      {"--plot", "FILE",
       system::png_refusal().empty()
           ? "write a chart of every figure to FILE (.svg or .png)"
           : "write a chart of every figure to FILE (.svg; this build makes no PNG)",
       output_kind::chart, nullptr, ""},
  };
  return rows;
}

bool needs_chart_converter(const output_format& format, const std::string& path) {
  return format.kind == output_kind::chart && chart_type_of(path) == chart_type::png;
}

outputs::outputs() : files(output_formats().size()) {}

const std::string& outputs::of(output_kind kind) const { return files[row_of(kind)]; }

std::string& outputs::of(output_kind kind) { return files[row_of(kind)]; }

bool outputs::any_named() const {
  const auto& rows = output_formats();
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].names_a_file && !files[k].empty()) return true;
  return false;
}

std::vector<std::string> outputs::paths() const {
  std::vector<std::string> p;
  std::copy_if(files.begin(), files.end(), std::back_inserter(p),
               [](const std::string& s) { return !s.empty(); });
  return p;
}

bool report_problem(const std::string& problem) {
  if (problem.empty()) return true;
  std::fprintf(stderr, "report: %s\n", problem.c_str());
  return false;
}

bool write_documents(const outputs& out, const document& d, const chart& c) {
  const auto& rows = output_formats();
  bool ok = true;
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string& path = out.files[k];
    if (path.empty()) continue;
    if (rows[k].kind == output_kind::document) ok &= write_output(path, rows[k].render(d));
    if (rows[k].kind == output_kind::chart) ok &= write_output_chart(path, c);
  }
  return ok;
}

}  // namespace report
