// The options' table against what a user reads of it: --help, the synopsis and option tables of
// the README and docs/report.md. An option added, renamed or given other values or bounds in
// the table and not in the pages (or the other way round) fails here.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "temp_files.h"

namespace {

const report::option_row* row_named(const std::string& name) {
  for (const report::option_row& row : report::option_table())
    if (row.name == name) return &row;
  return nullptr;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p) pclose(p);
  return out;
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

TEST(report_option_table, help_shows_every_option_of_the_table_and_no_other) {
  const std::string help = output_of("'" BENCHMARK_REPORT "' --help");
  ASSERT_NE(help.find("Usage: benchmark_report"), std::string::npos) << help;
  EXPECT_EQ(help.find(report::report_description), 0u) << help;
  for (const report::option_row& row : report::option_table()) {
    const std::string head = "\n  " + row.name + (row.value_hint.empty() ? "" : " " + row.value_hint);
    const size_t at = help.find(head);
    ASSERT_NE(at, std::string::npos) << head << "\n" << help;
    // The help follows on the same line or the next.
    const size_t help_at = help.find(row.help, at);
    EXPECT_LT(std::count(help.begin() + long(at) + 1, help.begin() + long(std::min(help_at, help.size())), '\n'), 2)
        << row.name << ": " << row.help;
    if (row.range) {
      EXPECT_NE(help.find("in [" + number_text(row.range->low) + " - " +
                              number_text(row.range->high) + "]", at),
                std::string::npos) << row.name;
    }
  }
  std::set<std::string> shown;
  const std::regex option_line("\n  (--[a-z-]+)");
  for (std::sregex_iterator m(help.begin(), help.end(), option_line), end; m != end; ++m)
    shown.insert((*m)[1]);
  for (const std::string& name : shown)
    EXPECT_TRUE(name == "--help" || row_named(name)) << name << " is in --help, not in the table";
}

// The lines of the page's first code block that starts with "./run report", and the rows of
// its tables that start with an option.
struct page_mentions {
  std::vector<std::string> synopsis, table_rows;
};

page_mentions mentions_of(const std::string& page) {
  page_mentions m;
  std::istringstream in(read_text(std::string(SOURCE_DIR) + "/" + page));
  std::string line;
  bool in_block = false, in_synopsis = false, synopsis_done = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block;
      if (!in_block && in_synopsis) in_synopsis = false, synopsis_done = true;
      continue;
    }
    if (in_block && !synopsis_done && line.rfind("./run report", 0) == 0) in_synopsis = true;
    if (in_synopsis) m.synopsis.push_back(line);
    if (!in_block && line.rfind("| `--", 0) == 0) m.table_rows.push_back(line);
  }
  return m;
}

// Each option a text names, with the word after it ("" for none).
std::vector<std::pair<std::string, std::string>> options_in(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\\|)"), "|");
  std::vector<std::pair<std::string, std::string>> found;
  const std::regex option(R"((--[a-z][a-z-]*)(?: ([^ `\[\],]+))?)");
  for (std::sregex_iterator m(text.begin(), text.end(), option), end; m != end; ++m)
    found.emplace_back((*m)[1], (*m)[2]);
  return found;
}

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : "|") + v;
  return out;
}

// What a page may write after an option: its hint, its fixed values, or for an option of
// several values any names for them (A B, FILE...).
void expect_option_as_in_table(const std::string& where, const std::string& name,
                               const std::string& next) {
  const report::option_row* row = row_named(name);
  ASSERT_TRUE(row || name == "--help") << where << ": " << name << " is not an option";
  if (!row) return;
  if (!row->values.empty()) {
    EXPECT_EQ(next, joined(row->values)) << where << ": " << name;
  }
  if (row->max_values == 0) {
    EXPECT_TRUE(next.empty() || next.rfind("--", 0) == 0 || !std::isupper(next[0]))
        << where << ": the flag " << name << " is shown with a value " << next;
  }
}

TEST(report_option_table, the_pages_name_the_options_their_values_and_bounds_as_the_table) {
  for (const std::string page : {"README.md", "docs/report.md"}) {
    const page_mentions m = mentions_of(page);
    ASSERT_FALSE(m.synopsis.empty()) << page << " has no synopsis";
    for (const std::string& line : m.synopsis)
      for (const auto& [name, next] : options_in(line))
        expect_option_as_in_table(page + " synopsis", name, next);
    ASSERT_FALSE(m.table_rows.empty()) << page << " has no table of options";
    for (const std::string& line : m.table_rows) {
      const std::string first_cell = line.substr(0, line.find(" | ", 2));
      for (const auto& [name, next] : options_in(first_cell)) {
        expect_option_as_in_table(page + " table", name, next);
        const report::option_row* row = row_named(name);
        // A row that describes one option with bounds states them.
        if (row && row->range && options_in(first_cell).size() == 1) {
          EXPECT_NE(line.find(number_text(row->range->low) + " to " +
                              number_text(row->range->high)),
                    std::string::npos)
              << page << ": " << line;
        }
      }
    }
  }
  // The report's own page names every option.
  std::set<std::string> listed;
  for (const std::string& line : mentions_of("docs/report.md").table_rows)
    for (const auto& [name, next] : options_in(line.substr(0, line.find(" | ", 2))))
      listed.insert(name);
  for (const report::option_row& row : report::option_table())
    EXPECT_TRUE(listed.count(row.name)) << row.name << " is missing from docs/report.md's options";
}

TEST(report_option_table, every_output_is_an_option_and_named_once) {
  std::set<std::string> names;
  for (const report::option_row& row : report::option_table())
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is declared twice";
  for (const report::output_format& format : report::output_formats()) {
    const report::option_row* row = row_named(format.option);
    ASSERT_TRUE(row) << format.option;
    EXPECT_EQ(row->output(), &format);
    EXPECT_EQ(row->value_hint, format.file_hint);
    EXPECT_EQ(row->of_the_runs, format.kind == report::output_kind::result_file);
    EXPECT_EQ(format.render != nullptr, format.kind == report::output_kind::document)
        << format.option;
  }
}

}  // namespace
