// Result files made by hand, by accident or by someone hostile, read through the report's
// command line: each is refused with status 2 and a short message that names the file and the
// field, and none crashes the report or switches its gate off.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "figure_fixture.h"
#include "report_command.h"
#include "result_json.h"
#include "temp_files.h"

using nlohmann::json;

namespace {

// The fixture's file with one change made to its JSON.
std::string variant(const temp_dir& dir, const std::string& name,
                    const std::function<void(json&)>& change) {
  json j = report::to_json(fixture_result());
  change(j);
  const std::string path = dir.file(name);
  write_text(path, j.dump(1));
  return path;
}

// Every command that reads result files, with the file in each place it can take.
std::vector<std::string> reading_commands(const std::string& bad, const std::string& good) {
  return {"--from '" + bad + "'", "--compare '" + bad + "' '" + good + "'",
          "--compare '" + good + "' '" + bad + "'", "--table '" + good + "' '" + bad + "'"};
}

TEST(result_file, nesting_deeper_than_any_result_file_is_refused_in_a_short_message) {
  temp_dir dir;
  const std::string good = dir.file("good.json");
  write_text(good, report::result_file_text(fixture_result()));
  struct row {
    std::string field;  // as the message names it
    std::function<void(json&)> place;  // puts a marker where the nesting goes
    int levels;
  };
  const row rows[] = {
      {"version", [](json& j) { j["version"] = "NEST"; }, 100000},
      {"version", [](json& j) { j["version"] = "NEST"; }, 10000},
      {"runs[0].program", [](json& j) { j["runs"][0]["program"] = "NEST"; }, 100000},
      {"environment.programs[0].path",
       [](json& j) { j["environment"]["programs"][0]["path"] = "NEST"; }, 100000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.field + " " + std::to_string(r.levels));
    const std::string path = variant(dir, "deep.json", r.place);
    std::string text = read_text(path);
    text.replace(text.find("\"NEST\""), 6,
                 std::string(size_t(r.levels), '[') + std::string(size_t(r.levels), ']'));
    write_text(path, text);
    for (const std::string& args : reading_commands(path, good)) {
      SCOPED_TRACE(args);
      const outcome o = run_report(dir, args);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_NE(o.err.find("report: " + path + ": field \"" + r.field),
                std::string::npos) << o.err;
      EXPECT_NE(o.err.find("deeper than 8 levels"), std::string::npos) << o.err;
      // The path to the limit and the reason, never the nesting itself.
      EXPECT_LT(o.err.size(), 300u) << o.err;
    }
  }
}

}  // namespace
