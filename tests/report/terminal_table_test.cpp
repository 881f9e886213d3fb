// The report's tables on a terminal as a user sees them: the report in a real pseudo-terminal
// of 100 columns, its screen read back by libvterm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_fixture.h"
#include "pty_session.h"
#include "report_command.h"
#include "result_json.h"
#include "temp_files.h"

using nlohmann::json;

namespace {

// The fixture's file of two figures with an environment whose facts make a long line.
std::string long_facts_file(const temp_dir& dir, const std::string& name, const std::string& label,
                            std::vector<int64_t> test_1, std::vector<int64_t> test_2) {
  json j = json::parse(read_text(result_file(dir, name, label, test_1, test_2)));
  j["environment"]["cpu_model"] = "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz";
  j["environment"]["kernel"] = "6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)";
  write_text(dir.file(name), j.dump());
  return dir.file(name);
}

std::string trimmed_end(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// --table on a terminal of 100 columns: the figures fit it, each cell's interval on the line
// beneath it, and what each column ran on follows as one line per column, cut with an
// ellipsis; a file and a pipe keep every line whole.
TEST(report_terminal, a_table_fits_the_terminal_and_the_files_keep_everything) {
  temp_dir dir;
  const std::string a = long_facts_file(dir, "a.json", "C++ on laptop", {1000, 1010, 990}, {500, 505, 495});
  const std::string b = long_facts_file(dir, "b.json", "Vantor on laptop", {2000, 2020, 1980}, {700, 705, 695});
  const std::string md = dir.file("t.md");
  pty_session s(100, 150);  // all the report says without scrolling
  ASSERT_TRUE(s.start({BENCHMARK_REPORT, "--table", a, b, "--markdown", md}));
  ASSERT_TRUE(s.wait_exit(30000));
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) rows.push_back(trimmed_end(s.row_text(r)));
  std::string screen;
  for (const std::string& r : rows) screen += r + "\n";

  // A line as long as the terminal would have wrapped onto the next row.
  for (const std::string& r : rows) EXPECT_LT(characters(r), 100u) << screen;
  size_t figure = 0;
  while (figure < rows.size() && rows[figure].rfind("test_1 ", 0) != 0) ++figure;
  ASSERT_LT(figure + 1, rows.size()) << screen;
  EXPECT_NE(rows[figure].find("1000"), std::string::npos) << screen;
  EXPECT_NE(rows[figure].find("2000 (2.00\u00d7 slower)"), std::string::npos) << screen;
  EXPECT_EQ(rows[figure + 1].rfind("  drawing_benchmark, ms, lower is better", 0), 0u) << screen;
  EXPECT_NE(rows[figure + 1].find("[990 \u2013 1010] n=3"), std::string::npos) << screen;

  size_t facts = 0;
  while (facts < rows.size() && rows[facts] != "environment (host; processor; system; build):")
    ++facts;
  ASSERT_LT(facts + 2, rows.size()) << screen;
  EXPECT_EQ(rows[facts + 1].rfind("  C++ on laptop (baseline)  bench-host Intel(R) Core(TM) i7", 0), 0u)
      << screen;
  EXPECT_EQ(rows[facts + 2].rfind("  Vantor on laptop          bench-host Intel(R) Core(TM) i7", 0), 0u)
      << screen;
  for (size_t r : {facts + 1, facts + 2}) {
    EXPECT_EQ(characters(rows[r]), 99u) << rows[r];
    EXPECT_EQ(rows[r].substr(rows[r].size() - 3), "\u2026") << rows[r];
  }

  const std::string whole = "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz; 6.1.0-18-amd64 #1 SMP "
                            "PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01); commit 01234567";
  EXPECT_NE(read_text(md).find(whole), std::string::npos) << read_text(md);
  const outcome piped = run_report(dir, "--table '" + a + "' '" + b + "'");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("bench-host " + whole), std::string::npos) << piped.out;
}

}  // namespace
