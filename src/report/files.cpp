// Output files, written whole or not at all.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "file_names.h"

namespace fs = std::filesystem;

namespace report {

namespace {

std::string part_path(const std::string& path) { return path + ".part"; }

std::string system_reason() { return std::strerror(errno); }

// Opens (or makes) path for writing and closes it again; a file it made is removed.
std::string probe(const std::string& path) {
  std::error_code ec;
  const bool existed = fs::exists(file_path(path), ec);
  if (existed && fs::is_directory(file_path(path), ec)) return path + ": is a folder";
  errno = 0;
  FILE* f = open_file(path, "ab");
  if (!f) return path + ": " + system_reason();
  std::fclose(f);
  if (!existed) fs::remove(file_path(path), ec);
  return "";
}

}  // namespace

std::string write_file(const std::string& path, const std::string& text) {
  const std::string part = part_path(path);
  errno = 0;
  FILE* f = open_file(part, "wb");
  if (!f) return path + ": " + system_reason();
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  std::string reason = written ? "" : system_reason();
  if (std::fclose(f) != 0 && reason.empty()) reason = system_reason();
  std::error_code ec;
  if (!reason.empty()) {
    fs::remove(file_path(part), ec);
    return path + ": " + reason;
  }
  fs::rename(file_path(part), file_path(path), ec);
  if (ec) {
    fs::remove(file_path(part), ec);
    return path + ": " + ec.message();
  }
  return "";
}

std::string check_output_paths(const std::vector<std::string>& paths) {
  std::vector<fs::path> seen;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::absolute(file_path(path), ec), ec);
    for (const fs::path& other : seen)
      if (!ec && other == full) return path + ": named for two outputs";
    seen.push_back(full);
    const fs::path folder = fs::absolute(file_path(path), ec).parent_path();
    if (!fs::is_directory(folder, ec)) return path + ": folder " + path_text(folder) + " does not exist";
    if (std::string problem = probe(path); !problem.empty()) return problem;
    if (std::string problem = probe(part_path(path)); !problem.empty()) return problem;
  }
  return "";
}

}  // namespace report
