// Starting a Windows program of the Windows build under Wine, in a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

// The command that runs the program under test with args in the build's private prefix.
std::vector<std::string> wine_command(const std::vector<std::string>& args = {});

// The same, started through the command interpreter with the given command line, in which
// PROGRAM stands for the program under test: the console is then shared with cmd.
std::vector<std::string> wine_cmd_command(const std::string& line);

// The program's path as Windows sees it (Z: is the root of the file system under Wine).
std::string windows_path(const std::string& unix_path);
