// Writing the report's files so that none is lost: paths checked before the first run, every
// file replaced whole (a kill while writing leaves the previous version), errors with the
// system's reason.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace report {

// Writes path: a regular file through a private file beside it (private_file.h), renamed over
// it only when every byte was written and the file closed without error, keeping the replaced
// file's mode; a symbolic link's target likewise (the link stays); a device, a pipe or an open
// descriptor (/dev/null, /dev/stdout) straight, every write checked. Returns "" or
// "PATH: reason".
std::string write_file(const std::string& path, const std::string& text);
// The same for a file another program makes: make(where) writes where (the private file, made
// empty and closed beforehand, or path itself when written straight) and returns "" or what went wrong; the file at path is
// replaced only when it returned "".
std::string write_file_with(const std::string& path,
                            const std::function<std::string(const std::string&)>& make);

// Whether each path can be written: no input of the command by any name (inputs), its folder
// exists, it is no folder itself, and a file can be made or opened there for writing (nothing
// is left behind by the test). The same file named twice is refused too. Returns "" or the
// first problem.
std::string check_output_paths(const std::vector<std::string>& paths,
                               const std::vector<std::string>& inputs = {});

}  // namespace report
