// UTF-8 and the UTF-16 of the Windows API, both ways, for the tools that start and read the
// programs on Windows (the report, its console session and the console reader).
#pragma once

#include <windows.h>

#include <string>

inline std::wstring wide(const std::string& s) {
  if (s.empty()) return L"";
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
  return out;
}

// n characters of w.
inline std::string utf8(const wchar_t* w, int n) {
  if (w == nullptr || n <= 0) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, &out[0], size, nullptr, nullptr);
  return out;
}

inline std::string utf8(const std::wstring& w) { return utf8(w.data(), int(w.size())); }

// A text ending in a zero; nullptr reads as empty.
inline std::string utf8(const wchar_t* w) { return w == nullptr ? "" : utf8(std::wstring(w)); }
