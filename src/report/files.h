// Writing the report's files so that none is lost: paths checked before the first run, every
// file replaced whole (a kill while writing leaves the previous version), errors with the
// system's reason.
#pragma once

#include <string>
#include <vector>

namespace report {

// Writes text to path through a temporary file beside it, renamed over path when complete.
// Returns "" or "PATH: reason".
std::string write_file(const std::string& path, const std::string& text);

// Whether each path can be written: its folder exists, it is no folder itself, and a file can
// be made or opened there for writing (nothing is left behind by the test). The same file
// named twice is refused too. Returns "" or the first problem.
std::string check_output_paths(const std::vector<std::string>& paths);

}  // namespace report
