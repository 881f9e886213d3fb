// Reading a program file's build mark (build_mark.h).
#include "build_mark.h"

namespace {

constexpr std::string_view mark_start = "performance-tests build mark: version ";
// The written mark is far shorter; a longer run of text is no mark of ours.
constexpr std::size_t longest_mark = 256;

bool plain_text(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

bool hex_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "1.0.0; commit <hex>; tree clean", the text after mark_start up to its terminating NUL.
std::optional<build_mark> parse(std::string_view rest) {
  const std::size_t commit_at = rest.find("; commit ");
  if (commit_at == std::string_view::npos || commit_at == 0) return std::nullopt;
  const std::size_t tree_at = rest.find("; tree ", commit_at);
  if (tree_at == std::string_view::npos) return std::nullopt;
  build_mark m;
  m.version = std::string(rest.substr(0, commit_at));
  const std::string_view commit = rest.substr(commit_at + 9, tree_at - commit_at - 9);
  const std::string_view tree = rest.substr(tree_at + 7);
  if (commit != "unknown") {
    if (!hex_digits(commit)) return std::nullopt;
    m.commit = std::string(commit);
  }
  if (tree == "clean")
    m.tree_clean = true;
  else if (tree == "changed")
    m.tree_clean = false;
  else if (tree != "unknown")
    return std::nullopt;
  if (m.version.find(';') != std::string::npos || m.version.find(' ') != std::string::npos)
    return std::nullopt;
  return m;
}

}  // namespace

std::optional<build_mark> find_build_mark(std::string_view bytes) {
  for (std::size_t at = bytes.find(mark_start); at != std::string_view::npos;
       at = bytes.find(mark_start, at + 1)) {
    const std::string_view after = bytes.substr(at + mark_start.size());
    const std::size_t end = after.find('\0');
    if (end == std::string_view::npos || end > longest_mark) continue;
    const std::string_view rest = after.substr(0, end);
    if (!plain_text(rest)) continue;
    if (auto m = parse(rest)) return m;
  }
  return std::nullopt;
}
