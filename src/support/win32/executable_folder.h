// The folder of the running executable, with its trailing separator: where the tools that
// travel with it (the console reader, the benchmark programs of the zip) are looked for.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a longer path than MAX_PATH: try again with room for it
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}
