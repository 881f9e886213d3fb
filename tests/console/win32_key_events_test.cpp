// The console's key events as the line input reads them: which events count, what they become,
// and a whole typed line through read_console_line. Terminals cannot send most of these events
// (key releases, repeat counts, mouse and focus events, characters beyond the basic plane), so
// they are fed from a list here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_events.h"
#include "platform/console_keys.h"

namespace {

INPUT_RECORD key(wchar_t ch, WORD virtual_key = 0, bool down = true, WORD repeat = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = repeat;
  r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  return r;
}

INPUT_RECORD other(WORD type) {
  INPUT_RECORD r{};
  r.EventType = type;
  return r;
}

// A key source over a recorded list; at its end input has ended.
struct recorded_keys {
  std::vector<INPUT_RECORD> events;
  size_t next = 0;
  console_key_source source;

  explicit recorded_keys(std::vector<INPUT_RECORD> list) : events(std::move(list)) {
    source.next_event = [this](INPUT_RECORD* event, int) {
      if (next >= events.size()) return -1;
      *event = events[next++];
      return 1;
    };
  }

  std::vector<int> all_bytes() {
    std::vector<int> bytes;
    for (int b = source.read_byte(-1); b != TERMINAL_EOF; b = source.read_byte(-1))
      bytes.push_back(b);
    return bytes;
  }
};

struct event_case {
  const char* name;
  std::vector<INPUT_RECORD> events;
  std::vector<int> bytes;
};

TEST(KeyEvents, OnlyKeyDownEventsWithACharacterGiveBytes) {
  const event_case cases[] = {
      {"letter", {key(L'a', 'A')}, {'a'}},
      {"release of a key", {key(L'a', 'A', false)}, {}},
      {"arrow, function key, Shift", {key(0, VK_LEFT), key(0, VK_F1), key(0, VK_SHIFT)}, {}},
      {"mouse, focus, size and menu events",
       {other(MOUSE_EVENT), other(FOCUS_EVENT), other(WINDOW_BUFFER_SIZE_EVENT), other(MENU_EVENT)},
       {}},
      {"a-umlaut in UTF-8", {key(0xE4)}, {0xC3, 0xA4}},
      {"euro sign", {key(0x20AC)}, {0xE2, 0x82, 0xAC}},
      {"pair of surrogates, one event each", {key(0xD83D), key(0xDE00)}, {0xF0, 0x9F, 0x98, 0x80}},
      {"low surrogate alone", {key(0xDE00), key(L'b')}, {'b'}},
      {"high surrogate then a plain key", {key(0xD83D), key(L'c')}, {'c'}},
      {"Return, Ctrl+Return, Backspace", {key(13, VK_RETURN), key(10, VK_RETURN), key(8, VK_BACK)},
       {'\r', '\n', 8}},
      {"Escape, Tab, Ctrl+A carry nothing to show",
       {key(27, VK_ESCAPE), key(9, VK_TAB), key(1, 'A'), key(0x7F)},
       {}},
      {"a held key repeats", {key(L'x', 'X', true, 3)}, {'x', 'x', 'x'}},
  };
  for (const event_case& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_keys keys(c.events);
    EXPECT_EQ(keys.all_bytes(), c.bytes);
  }
}

TEST(KeyEvents, TimeoutAndEndOfInputAreReported) {
  console_key_source source;
  int calls = 0;
  source.next_event = [&](INPUT_RECORD*, int timeout_ms) {
    ++calls;
    return timeout_ms >= 0 ? 0 : -1;
  };
  EXPECT_EQ(source.read_byte(50), TERMINAL_TIMEOUT);
  EXPECT_EQ(source.read_byte(-1), TERMINAL_EOF);
  EXPECT_EQ(calls, 2);
}

// A small screen of one row, as the program's console shows it.
struct one_row_screen {
  int width;
  int col;
  std::string cells;

  one_row_screen(int w, int start) : width(w), col(start), cells(static_cast<size_t>(w), '.') {}

  console_line_io io(console_key_source& source) {
    console_line_io io;
    io.read_byte = [&source](int timeout_ms) { return source.read_byte(timeout_ms); };
    io.screen_width = [this] { return width; };
    io.position = [this](int* c, int* r) {
      *c = col;
      *r = 0;
    };
    io.move = [this](int c, int) {
      if (c >= 0 && c < width) col = c;
    };
    io.write = [this](const char* text, size_t length) {
      for (size_t k = 0; k < length; ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) continue;
        if (text[k] == '\r' || text[k] == '\n') return;
        cells[static_cast<size_t>(col)] = text[k] & 0x80 ? '*' : text[k];
        if (col < width - 1) ++col;
      }
    };
    return io;
  }
};

TEST(KeyEvents, ALineTypedInTheConsole) {
  // Typed: a, b, release events, Backspace, "ä", an arrow, a held "z" (repeat 6), Return, and a
  // key after the Return that belongs to nobody.
  recorded_keys keys({key(L'a'), key(L'a', 0, false), key(L'b'), key(8, VK_BACK), key(0xE4),
                      key(0, VK_UP), key(L'z', 'Z', true, 6), key(13, VK_RETURN), key(L'q')});
  one_row_screen screen(8, 2);
  std::u16string text = read_console_line(screen.io(keys.source));
  // Columns 2 to 6 take characters (the width rule stops at column 7 = width - 1).
  EXPECT_EQ(text, u"a\u00e4zzz");
  EXPECT_EQ(screen.cells, "..a*zzz.");
  // The key after Return is still waiting.
  EXPECT_EQ(keys.source.read_byte(-1), 'q');
}

}  // namespace
