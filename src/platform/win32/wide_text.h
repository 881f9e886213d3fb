// UTF-8 and the UTF-16 of the Windows API, both ways: the Windows platform's edge, where UTF-8
// inside meets the system's wide calls. The one conversion of the programs' Windows backend
// (console text, window title), and of what builds on the platform: the tools that start and
// read the programs (the report, its console session and the console reader) and their tests.
// Header only, so that using it links nothing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// length bytes of s.
inline std::wstring wide(const char* s, size_t length) {
  if (s == nullptr || length == 0) return L"";
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, int(length), nullptr, 0);
  if (n <= 0) return L"";
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, int(length), &out[0], n);
  return out;
}

inline std::wstring wide(const std::string& s) { return wide(s.data(), s.size()); }

// A text ending in a zero; nullptr reads as empty.
inline std::wstring wide(const char* s) { return s == nullptr ? L"" : wide(std::string(s)); }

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

// The system's words for an error code (GetLastError), in UTF-8 and with its number: "Disk full
// (112)".
inline std::string system_error_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = utf8(text);
  if (text) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' ||
                            words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  return (words.empty() ? "error" : words) + " (" + std::to_string(code) + ")";
}
