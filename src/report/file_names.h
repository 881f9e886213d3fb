// File names inside the report are UTF-8 on every system. On Windows a narrow name would be
// read in the ANSI code page, which has no "ü" in some locales and no "€" or "Ä" in others, so
// every name meets the system as a path built from UTF-8 (UTF-16 inside on Windows), or a
// file opened by system::open_file.
#pragma once

#include <filesystem>
#include <string>

namespace report {

inline std::filesystem::path file_path(const std::string& utf8_name) {
  return std::filesystem::u8path(utf8_name);
}

// A path as UTF-8, for messages and the result file.
inline std::string path_text(const std::filesystem::path& p) { return p.u8string(); }

}  // namespace report
