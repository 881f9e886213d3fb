// A screen reader that starts the program as console_reader.exe does and lets it run, then
// never answers again: the session's waits on it must all end by their time limits. With
// HUNG_READER_SILENT set to a file name (in the environment the reader is given), it writes
// the program's process id to that file and never answers the start at all: the program stays
// suspended, in no job.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  std::wstring line = GetCommandLineW();
  const size_t start = line.find(L" --start ");
  if (start == std::wstring::npos) return 2;
  const size_t program = line.find(L' ', start + 9);  // after "console" or "window"
  if (program == std::wstring::npos) return 2;
  std::wstring command = line.substr(program + 1);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &si, &pi))
    return 1;
  if (const char* silent = std::getenv("HUNG_READER_SILENT")) {
    std::ofstream(silent) << pi.dwProcessId;
    for (;;) Sleep(1000);
  }
  const std::string started = "started " + std::to_string(pi.dwProcessId) + "\n";
  DWORD n = 0;
  WriteFile(out, started.data(), DWORD(started.size()), &n, nullptr);
  std::string request;
  char c;
  while (ReadFile(in, &c, 1, &n, nullptr) && n == 1 && c != '\n') request += c;
  if (request == "resume") {
    ResumeThread(pi.hThread);
    WriteFile(out, "ok\n", 3, &n, nullptr);
  }
  for (;;) Sleep(1000);
}
