// The result file: JSON, written after every run and read back for comparisons, tables and
// charts. Reading checks everything the report would otherwise trust.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "results.h"

namespace report {

constexpr const char* result_format = "performance-test-report";
// Version 2 names each program file that ran; version 1 files are still read.
constexpr int result_version = 2;

nlohmann::json to_json(const result& r);
// The environment's part of it; reading it, a fact that is missing or of another type stays
// unknown.
nlohmann::json to_json(const environment& env);
environment environment_from_json(const nlohmann::json& j);
// The file's text: valid UTF-8 whatever the result holds.
std::string result_file_text(const result& r);

// Throws invalid_result naming the figure and field when j is not a result this report reads:
// another format or version, a missing field or one of the wrong type, a direction other than
// "higher" or "lower" (or not the figure's own), a value that is not a whole non-negative
// number, the same figure twice.
struct invalid_result : std::runtime_error {
  using std::runtime_error::runtime_error;
};
result from_json(const nlohmann::json& j);
// Reads a result file's text, as from_json does; throws invalid_result with file_name in front,
// also for text that is no JSON, larger than any result file (64 MiB) or nested deeper than
// any result file is.
result read_result_text(std::string_view text, const std::string& file_name);
// Reads a result file; throws invalid_result with the path in front.
result read_result_file(const std::string& path);

}  // namespace report
