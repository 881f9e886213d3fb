#include "wine_session.h"

std::string windows_path(const std::string& unix_path) {
  std::string out = "Z:";
  for (char ch : unix_path) out += ch == '/' ? '\\' : ch;
  return out;
}

std::vector<std::string> wine_command(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WINE_RUN, WINE_PREFIX, PROGRAM_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> wine_cmd_command(const std::string& line) {
  std::string expanded = line;
  const std::string marker = "PROGRAM";
  // Wine hands quotes on to cmd escaped, so the path goes unquoted (it has no spaces).
  const std::string program = windows_path(PROGRAM_EXE);
  for (size_t at = expanded.find(marker); at != std::string::npos;
       at = expanded.find(marker, at + program.size()))
    expanded.replace(at, marker.size(), program);
  return {WINE_RUN, WINE_PREFIX, "cmd.exe", "/c", expanded};
}
