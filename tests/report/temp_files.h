// A private folder per test, removed afterwards, and a file's whole text: the report's tests
// all read back what the report wrote.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class temp_dir {
 public:
  temp_dir() {
    char tmpl[] = "/tmp/report_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~temp_dir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
