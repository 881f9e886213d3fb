// The build mark: found in a program file's bytes wherever it lies, never guessed from text
// that only resembles it, and present in every program this build makes.
#include "build_mark.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

struct mark_case {
  const char* name;
  std::string bytes;
  bool found;
  std::string version, commit;  // commit "" when unknown
  int tree_clean;               // 1, 0, -1 unknown
};

const std::string start = "performance-tests build mark: version ";
const std::string hash = "0123456789abcdef0123456789abcdef01234567";

TEST(build_mark, read_from_bytes) {
  const mark_case cases[] = {
      {"whole mark amid binary bytes",
       "\x7f" "ELF\0\0\x01"s + start + "1.0.0; commit " + hash + "; tree clean\0\xff"s, true,
       "1.0.0", hash, 1},
      {"outside a git checkout", start + "2.3.4; commit unknown; tree unknown\0"s, true, "2.3.4",
       "", -1},
      {"uncommitted changes", start + "1.0.0; commit " + hash + "; tree changed\0"s, true,
       "1.0.0", hash, 0},
      // The report's own search text precedes its real mark: the first well-formed one counts.
      {"search text before the mark",
       start + "\0junk\0"s + start + "1.2.0; commit " + hash + "; tree clean\0"s, true, "1.2.0",
       hash, 1},
      {"no mark at all", "\x7f" "ELF plain program bytes\0"s, false, "", "", -1},
      {"cut off before its end", start + "1.0.0; commit " + hash + "; tree clean", false, "", "",
       -1},
      {"commit that is no hash", start + "1.0.0; commit HEAD~1; tree clean\0"s, false, "", "",
       -1},
      {"unknown tree state", start + "1.0.0; commit " + hash + "; tree dirty\0"s, false, "", "",
       -1},
      {"no version", start + "; commit " + hash + "; tree clean\0"s, false, "", "", -1},
      {"control character inside", start + "1.0\n.0; commit " + hash + "; tree clean\0"s,
       false, "", "", -1},
      {"longer than any mark", start + std::string(300, '1') + "; commit " + hash +
                                   "; tree clean\0"s,
       false, "", "", -1},
  };
  for (const mark_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mark = find_build_mark(c.bytes);
    ASSERT_EQ(mark.has_value(), c.found);
    if (!mark) continue;
    EXPECT_EQ(mark->version, c.version);
    EXPECT_EQ(mark->commit.value_or(""), c.commit);
    EXPECT_EQ(mark->tree_clean ? int(*mark->tree_clean) : -1, c.tree_clean);
  }
}

// The linker keeps the mark although no code reads it, in each program as built.
TEST(build_mark, every_program_of_this_build_carries_it) {
  std::istringstream files(MARKED_FILES);
  std::string path;
  int programs = 0;
  while (std::getline(files, path)) {
    if (path.empty()) continue;
    SCOPED_TRACE(path);
    ++programs;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto mark = find_build_mark(bytes);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->version, PROJECT_VERSION_TEXT);
    if (SOURCE_FROM_GIT) {
      ASSERT_TRUE(mark->commit.has_value());
      EXPECT_EQ(mark->commit->size(), 40u);
      EXPECT_TRUE(mark->tree_clean.has_value());
    }
  }
  EXPECT_GE(programs, 2);
}

}  // namespace
