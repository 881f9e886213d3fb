// console_reader.exe PID: reads the console of process PID for a program session, on requests
// that arrive line by line on standard input (pipes, see pty_session.cpp):
//   screen      ->  "screen ROWS COLS" and ROWS lines (UTF-8), or "none"
//   keys HEX    ->  the UTF-8 bytes HEX typed into the console as key events; "ok" or "none"
// "none": the program has no console (yet). The reader has no console of its own and stays
// attached to the program's once it found it, which keeps that console, and the screen the
// program left, readable after the program ended. It ends when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/win32/wide_text.h"

namespace {

HANDLE in_pipe, out_pipe;
DWORD program;
bool attached = false;

bool write_all(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    DWORD n = 0;
    if (!WriteFile(out_pipe, s.data() + done, DWORD(s.size() - done), &n, nullptr)) return false;
    done += n;
  }
  return true;
}

bool read_request(std::string* line) {
  line->clear();
  char c;
  DWORD n = 0;
  while (ReadFile(in_pipe, &c, 1, &n, nullptr) && n == 1) {
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

HANDLE open_console(const wchar_t* name) {
  if (!attached) attached = AttachConsole(program) != 0;
  if (!attached) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string screen() {
  HANDLE out = open_console(L"CONOUT$");
  if (out == INVALID_HANDLE_VALUE) return "none\n";
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info) || info.dwSize.X <= 0) {
    // Under Wine without a display a console can exist that shows nothing and has no size.
    CloseHandle(out);
    return "none\n";
  }
  const int cols = info.dwSize.X;
  const int rows = info.srWindow.Bottom + 1;
  std::string reply = "screen " + std::to_string(rows) + " " + std::to_string(cols) + "\n";
  std::vector<wchar_t> cells(size_t(cols), L' ');
  for (int r = 0; r < rows; ++r) {
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(out, cells.data(), DWORD(cols), {0, SHORT(r)}, &got))
      got = 0;
    for (DWORD i = got; i < DWORD(cols); ++i) cells[i] = L' ';
    // One line per row: nothing in a cell may end it.
    for (wchar_t& ch : cells)
      if (ch < L' ') ch = L' ';
    reply += utf8(cells.data(), cols) + "\n";
  }
  CloseHandle(out);
  return reply;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string keys(const std::string& hex_text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex_text.size(); i += 2) {
    const int hi = hex(hex_text[i]), lo = hex(hex_text[i + 1]);
    if (hi < 0 || lo < 0) return "none\n";
    bytes += char(hi * 16 + lo);
  }
  HANDLE in = open_console(L"CONIN$");
  if (in == INVALID_HANDLE_VALUE) return "none\n";
  const std::wstring text = wide(bytes);
  std::vector<INPUT_RECORD> events;
  for (wchar_t ch : text) {
    INPUT_RECORD e{};
    e.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = e.Event.KeyEvent;
    k.wRepeatCount = 1;
    if (ch == L'\r' || ch == L'\n') {
      k.wVirtualKeyCode = VK_RETURN;
      ch = L'\r';
    } else {
      const SHORT scan = VkKeyScanW(ch);
      k.wVirtualKeyCode = scan == -1 ? 0 : WORD(scan & 0xff);
    }
    k.wVirtualScanCode = WORD(MapVirtualKeyW(k.wVirtualKeyCode, MAPVK_VK_TO_VSC));
    k.uChar.UnicodeChar = ch;
    k.bKeyDown = TRUE;
    events.push_back(e);
    k.bKeyDown = FALSE;
    events.push_back(e);
  }
  DWORD written = 0;
  const bool ok = events.empty() ||
                  (WriteConsoleInputW(in, events.data(), DWORD(events.size()), &written) &&
                   written == events.size());
  CloseHandle(in);
  return ok ? "ok\n" : "none\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_reader PID\n");
    return 2;
  }
  program = DWORD(std::strtoul(argv[1], nullptr, 10));
  // Taken before any console is attached: attaching may hand out console handles as standard
  // handles, and the requests come through these pipes.
  in_pipe = GetStdHandle(STD_INPUT_HANDLE);
  out_pipe = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string request;
  while (read_request(&request)) {
    std::string reply;
    if (request == "screen") {
      reply = screen();
    } else if (request.compare(0, 5, "keys ") == 0) {
      reply = keys(request.substr(5));
    } else {
      reply = "none\n";
    }
    if (!write_all(reply)) break;
  }
  return 0;
}
