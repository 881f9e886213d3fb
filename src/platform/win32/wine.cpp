// Finding out once whether the program runs under Wine.
//
// Implements: wine.h.
// Depends on: GetModuleHandleW, GetProcAddress.
// Cannot: see through a Wine that hides wine_get_version; it is taken for Windows.
#include "wine.h"

#include <windows.h>

namespace {

enum class answer { unknown, windows, wine };
answer found = answer::unknown;

}  // namespace

bool running_under_wine() {
  if (found == answer::unknown) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    found = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr
                ? answer::wine
                : answer::windows;
  }
  return found == answer::wine;
}

void assume_wine_for_tests(bool wine) { found = wine ? answer::wine : answer::windows; }
