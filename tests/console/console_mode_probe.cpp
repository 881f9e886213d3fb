// Starts the program named on its command line in this process's console, outlives a Ctrl+C
// that ends the program, and then says what the program left of the console's input mode:
// "input mode before N after M". Run under Wine in tmux by wine_ctrl_c_at_wait_test.sh.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI outlive(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  SetConsoleCtrlHandler(outlive, TRUE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0, after = 0;
  if (!GetConsoleMode(in, &before)) return 3;
  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 4;
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetConsoleMode(in, &after);
  std::printf("input mode before %lu after %lu\n", static_cast<unsigned long>(before),
              static_cast<unsigned long>(after));
  std::fflush(stdout);
  Sleep(2000);  // the line stays on the screen a moment for the test to read
  return 0;
}
