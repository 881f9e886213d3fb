// The files a command writes besides standard output, and the messages about them.
#pragma once

#include <string>
#include <vector>

#include "chart.h"
#include "document.h"

namespace report {

struct outputs {
  std::string json, markdown, html, csv, plot;
  // The paths given, in that order.
  std::vector<std::string> paths() const;
};

// Prints "report: problem" on standard error unless problem is ""; true when it is "".
bool report_problem(const std::string& problem);

// Markdown, HTML, CSV and the chart of a document, each where out names it, each said on
// standard error once written; true when all were written.
bool write_documents(const outputs& out, const document& d, const chart& c);

}  // namespace report
