// Which build a program file is. The benchmark programs take no arguments, so a program cannot
// be asked for its version: each program file carries a marked text instead, written by the
// build, which the report finds in the bytes of the file it is about to run. A program built
// elsewhere (another language's) has no mark, and its version stays unknown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The mark of this program file: "performance-tests build mark: version 1.0.0; commit <hex>;
// tree clean" (the commit "unknown" when the source was no git checkout, the tree "changed"
// when it had uncommitted changes, "unknown" when git could not say).
extern "C" const char benchmark_build_mark[];

struct build_mark {
  std::string version;                // "1.0.0"
  std::optional<std::string> commit;  // the full hash; unknown outside a git checkout
  std::optional<bool> tree_clean;     // the checkout had no uncommitted changes
};

// The first well-formed mark in bytes (a whole program file); nothing where there is none.
// Text that merely looks like the start of one (the report's own search text) is passed over.
std::optional<build_mark> find_build_mark(std::string_view bytes);

// This program's own mark, which the build always writes; should it ever not be in the
// expected form, the version is still not guessed.
inline build_mark own_build_mark() {
  const std::string_view own(benchmark_build_mark,
                             std::char_traits<char>::length(benchmark_build_mark) + 1);
  return find_build_mark(own).value_or(build_mark{"unknown", std::nullopt, std::nullopt});
}
