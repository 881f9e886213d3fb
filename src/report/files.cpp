// Output files, written whole or not at all.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "file_names.h"
#include "private_file.h"
#include "system.h"

namespace fs = std::filesystem;

namespace report {

namespace {

std::string system_reason() { return std::strerror(errno); }

// Where writing a path lands. A symbolic link stays a link: the file at the end of its chain
// is the one replaced. A device, a pipe or an open descriptor (/dev/stdout, /proc/self/fd/1)
// is no file that can be replaced: it is written straight into, by the path as given.
struct target {
  std::string path;
  bool straight = false;
};

bool descriptor_path(const fs::path& p) {
  const std::string s = p.generic_string();
  return s.rfind("/proc/", 0) == 0 || s.rfind("/dev/fd/", 0) == 0;
}

target target_of(const std::string& path) {
  target t;
  fs::path p = file_path(path);
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {  // as many as the system follows
    if (descriptor_path(p)) t.straight = true;
    if (!fs::is_symlink(p, ec)) break;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  const fs::file_status st = fs::status(p, ec);
  if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) t.straight = true;
  t.path = t.straight ? path : path_text(p);
  return t;
}

// Opens (or makes) path for writing and closes it again; a file it made is removed.
std::string probe(const std::string& path) {
  std::error_code ec;
  const bool existed = fs::exists(file_path(path), ec);
  if (existed && fs::is_directory(file_path(path), ec)) return path + ": is a folder";
  errno = 0;
  FILE* f = system::open_file(path, "ab");
  if (!f) return path + ": " + system_reason();
  std::fclose(f);
  if (!existed) fs::remove(file_path(path), ec);
  return "";
}

}  // namespace

std::string write_file_with(const std::string& path,
                            const std::function<std::string(const std::string&)>& make) {
  const target t = target_of(path);
  if (t.straight) return make(path);
  private_file part(t.path);
  // The other program gets a closed, empty file of its own name to write into.
  if (!part.close()) return path + ": " + part.problem();
  if (std::string problem = make(part.path()); !problem.empty()) return problem;
  if (!part.put_in_place()) return path + ": " + part.problem();
  return "";
}

std::string write_file(const std::string& path, const std::string& text) {
  const target t = target_of(path);
  if (t.straight) {
    // Into a device or descriptor the text is added to what is there: a file that standard
    // output was sent to keeps what the report printed before. The runtime's buffer is
    // flushed and its error flag read before the close, whose own result some runtimes give
    // as success after a failed flush.
    errno = 0;
    FILE* f = system::open_file(path, "ab");
    if (!f) return path + ": " + system_reason();
    std::string reason;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0 ||
        std::ferror(f))
      reason = system_reason();
    if (std::fclose(f) != 0 && reason.empty()) reason = system_reason();
    return reason.empty() ? "" : path + ": " + reason;
  }
  private_file part(t.path);
  if (!part.write(text.data(), text.size()) || !part.put_in_place())
    return path + ": " + part.problem();
  return "";
}

std::string check_output_paths(const std::vector<std::string>& paths,
                               const std::vector<std::string>& inputs) {
  std::vector<fs::path> seen;
  for (const std::string& path : paths) {
    std::error_code ec;
    // The same file by any name: a link, another spelling, a hard link.
    for (const std::string& input : inputs)
      if (!input.empty() && (fs::equivalent(file_path(path), file_path(input), ec) ||
                             fs::weakly_canonical(fs::absolute(file_path(path), ec), ec) ==
                                 fs::weakly_canonical(fs::absolute(file_path(input), ec), ec)))
        return path + ": is an input of this command (" + input + "); nothing was written";
    const fs::path full = fs::weakly_canonical(fs::absolute(file_path(path), ec), ec);
    for (const fs::path& other : seen)
      if (!ec && (other == full || fs::equivalent(other, full, ec)))
        return path + ": named for two outputs";
    seen.push_back(full);
    const target t = target_of(path);
    if (t.straight) continue;  // opened only to write: a pipe opened now would end its reader
    const fs::path folder = fs::absolute(file_path(t.path), ec).parent_path();
    if (!fs::is_directory(folder, ec)) return path + ": folder " + path_text(folder) + " does not exist";
    if (std::string problem = probe(t.path); !problem.empty()) return problem;
    // The folder takes the private file the text is written to first.
    if (private_file part(t.path); !part.problem().empty()) return path + ": " + part.problem();
  }
  return "";
}

}  // namespace report
