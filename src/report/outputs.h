// The files a command writes besides standard output: one row per output, which the options,
// --help, the default files and the writing all read, and the messages about them.
#pragma once

#include <string>
#include <vector>

#include "chart.h"
#include "document.h"

namespace report {

// How an output is made from what a command has.
enum class output_kind {
  result_file,  // the result file (JSON): only the runs make one, written after every run
  document,     // the document, rendered as text by the row's render
  chart,        // the chart, as SVG or PNG by the file's extension
};

struct output_format {
  std::string option;     // "--markdown"
  std::string file_hint;  // the value's name in --help and the manual: "FILE"
  std::string help;
  output_kind kind;
  std::string (*render)(const document&) = nullptr;  // for a document only
  // The extension of this output's file in the results folder when no file is named ("" when
  // it is not written there).
  std::string default_extension;
  // Named alone, it stands for "a file was named": the default files are then not written.
  bool names_a_file = true;
};

// Every output, in the order --help lists them and the files are written.
const std::vector<output_format>& output_formats();

// Whether writing format to path needs the system's chart converter (a chart as PNG).
bool needs_chart_converter(const output_format& format, const std::string& path);

struct outputs {
  outputs();
  // The file named for each row of output_formats(), "" where none is.
  std::vector<std::string> files;
  // The file of the one output of a kind that has one row (the result file, the chart).
  const std::string& of(output_kind kind) const;
  std::string& of(output_kind kind);
  // Whether a file that stands for "a file was named" is named.
  bool any_named() const;
  // The paths given, in the rows' order.
  std::vector<std::string> paths() const;
};

// Prints "report: problem" on standard error unless problem is ""; true when it is "".
bool report_problem(const std::string& problem);

// Every output of out but the result file, made from the document and the chart, each said on
// standard error once written; true when all were written.
bool write_documents(const outputs& out, const document& d, const chart& c);

}  // namespace report
