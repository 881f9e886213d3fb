// Two fixed result files (tests/report/rendered/a.json, b.json) written again by each command
// on result files to every output, each file compared byte for byte with the one stored beside
// them: a change in how anything is rendered shows here as the first line that differs. Where a
// change is meant, REPORT_RENDERED_UPDATE=1 writes the new files into the tree to be reviewed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outputs.h"
#include "report_command.h"

namespace {

const std::string fixture_dir = RENDERED_DIR;

struct command_case {
  std::string name;  // the stored files' stem
  std::string command;                // --from, --compare or --table
  std::vector<std::string> inputs;    // the result files in the fixture folder
};

// The line where two texts first differ, with both versions, or "" when they are equal.
std::string first_difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  size_t line = 1, start = 0;
  for (size_t i = 0; i < std::min(expected.size(), actual.size()) && expected[i] == actual[i]; ++i)
    if (expected[i] == '\n') ++line, start = i + 1;
  auto line_of = [&](const std::string& text) {
    const size_t end = text.find('\n', start);
    return start >= text.size() ? std::string("(end of file)") : text.substr(start, end - start);
  };
  return "line " + std::to_string(line) + "\n  stored:   " + line_of(expected) +
         "\n  rendered: " + line_of(actual);
}

// The file name each output gets: the stem and the extension its row writes by default, else
// one of its own.
std::string file_for(const report::output_format& format, const std::string& stem) {
  if (format.kind == report::output_kind::chart) return stem + ".svg";
  if (!format.default_extension.empty()) return stem + format.default_extension;
  return stem + "." + format.option.substr(2);
}

class rendered_outputs : public testing::TestWithParam<command_case> {};

TEST_P(rendered_outputs, every_output_is_rendered_as_stored) {
  const command_case& c = GetParam();
  temp_dir dir;
  // Every output a command on result files writes, from the outputs' own table, so that a new
  // output is checked here as soon as its expected file is stored.
  std::string args = c.command;
  for (const std::string& input : c.inputs) args += " '" + fixture_dir + "/" + input + "'";
  std::vector<std::string> files;
  for (const report::output_format& format : report::output_formats()) {
    if (format.kind == report::output_kind::result_file) continue;
    files.push_back(file_for(format, c.name));
    args += " " + format.option + " '" + dir.file(files.back()) + "'";
  }
  const outcome o = run_report(dir, args);
  ASSERT_EQ(o.status, 0) << o.err;
  write_text(dir.file(c.name + ".txt"), o.out);
  files.push_back(c.name + ".txt");
  const bool update = std::getenv("REPORT_RENDERED_UPDATE") != nullptr;
  for (const std::string& file : files) {
    const std::string actual = read_text(dir.file(file));
    const std::string stored_path = fixture_dir + "/" + file;
    if (update) std::ofstream(stored_path, std::ios::binary) << actual;
    ASSERT_TRUE(std::filesystem::exists(stored_path)) << stored_path << " is not stored";
    EXPECT_EQ(first_difference(read_text(stored_path), actual), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(commands, rendered_outputs,
                         testing::Values(command_case{"from", "--from", {"a.json"}},
                                         command_case{"compare", "--compare", {"a.json", "b.json"}},
                                         command_case{"table", "--table", {"a.json", "b.json"}}),
                         [](const testing::TestParamInfo<command_case>& info) {
                           return info.param.name;
                         });

}  // namespace
