// The fake program's screen on Windows: its console, written through the console API as the
// Windows programs write theirs.
#include <windows.h>

#include <fstream>
#include <vector>

#include "fake_screen.h"
#include "platform/win32/wide_text.h"

namespace {

// Each text waits here with its 0-based place until flush writes it, in the order at was called,
// so a later text overwrites an earlier one where they overlap.
struct text_at_place {
  int row, col;
  std::string text;
};
std::vector<text_at_place> screen;
// Set by clear_screen, so that the blanking happens in the next flush, before that flush's texts
// are written.
bool clear_first = false;

}  // namespace

void clear_screen() { clear_first = true; }

void at(int row, int col, const std::string& text) { screen.push_back({row, col, text}); }

void flush() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (clear_first) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) {
      DWORD n = 0;
      // Blanks every cell of the buffer (width times height) from the top-left corner; if the
      // buffer cannot be read, the texts are written without blanking.
      FillConsoleOutputCharacterW(out, L' ', DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), {0, 0},
                                  &n);
    }
    // A cursor one percent high and invisible.
    CONSOLE_CURSOR_INFO cursor{1, FALSE};
    SetConsoleCursorInfo(out, &cursor);
    clear_first = false;
  }
  for (const text_at_place& t : screen) {
    const std::wstring text = wide(t.text);
    SetConsoleCursorPosition(out, {SHORT(t.col), SHORT(t.row)});
    DWORD written = 0;
    WriteConsoleW(out, text.data(), DWORD(text.size()), &written, nullptr);
  }
  screen.clear();
}

void pause_ms(int ms) { Sleep(DWORD(ms)); }

// Reads key events until one whose character is in ends arrives (any key when ends is empty).
void wait_for_key(const std::string& ends) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  INPUT_RECORD e;
  DWORD n = 0;
  while (ReadConsoleInputW(in, &e, 1, &n) && n == 1) {
    if (e.EventType != KEY_EVENT || !e.Event.KeyEvent.bKeyDown) continue;
    const wchar_t ch = e.Event.KeyEvent.uChar.UnicodeChar;
    // Key releases and other events are skipped; only characters below 128 are compared, so a key
    // such as "ä" never matches ends.
    if (ends.empty() || (ch < 128 && ends.find(char(ch)) != std::string::npos)) break;
  }
}

const bool can_start_itself = true;

int start_itself_and_hang(const std::string& id_path) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The child gets no flags and no inherited handles, and shares this console; it plays the
  // script's next line because the count file was already advanced. Returns 67 on failure,
  // otherwise never returns.
  if (!CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 67;
  std::ofstream(id_path) << pi.dwProcessId;
  for (;;) pause_ms(1000);
}
