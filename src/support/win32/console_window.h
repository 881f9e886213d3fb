// A console made for one program alone (Explorer makes one when a console program is started
// by a double-click) closes with the program and takes what it showed along. A program in such
// a console waits for a key before it ends, as console tools do; started from a Command Prompt
// or PowerShell, which keep the window, or in a terminal without a console window (Wine in a
// Unix terminal), it ends at once.
#pragma once

#include <windows.h>

// Whether this process is the only one attached to its console and that console has a window
// on the desktop.
inline bool console_window_closes_with_us() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  const HWND window = GetConsoleWindow();
  return window != nullptr && IsWindowVisible(window);
}

// When the console window closes with this process: shows prompt and waits for a key.
inline void wait_for_key_before_window_closes(const wchar_t* prompt) {
  if (!console_window_closes_with_us()) return;
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return;
  }
  DWORD written = 0;
  WriteConsoleW(out, prompt, DWORD(lstrlenW(prompt)), &written, nullptr);
  // Keys typed while the program ran are not the answer.
  FlushConsoleInputBuffer(in);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(in, &record, 1, &read) && read == 1)
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  CloseHandle(in);
  CloseHandle(out);
}
