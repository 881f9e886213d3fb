// The closing prompt's line input, fed with recorded key streams and written onto a small fake
// screen that behaves like a terminal with auto-wrap off.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace {

// A key stream entry: a byte, or a moment in which nothing arrives (TERMINAL_TIMEOUT).
constexpr int PAUSE = TERMINAL_TIMEOUT;

struct fake_console {
  int width = 80;
  int height = 24;
  int col = 0;
  int row = 0;
  std::vector<std::string> cells;  // one UTF-8 character per cell
  std::vector<int> keys;
  size_t next_key = 0;
  int reads_after_end = 0;
  int last_col = 0;  // the cell that took the last character, for its continuation bytes
  int last_row = 0;
  std::vector<int> timeouts_asked;

  fake_console(int w, int start_col, int start_row, const std::vector<int>& key_stream)
      : width(w), col(start_col), row(start_row), keys(key_stream) {
    cells.assign(static_cast<size_t>(width * height), " ");
    // What the prompt left on its row: the last character stands just left of the input.
    for (int x = 0; x < start_col; ++x) cell(x, start_row) = "-";
  }

  std::string& cell(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }

  std::string row_text(int y, int from, int length) {
    std::string text;
    for (int x = from; x < from + length && x < width; ++x) text += cell(x, y);
    return text;
  }

  console_line_io io() {
    console_line_io io;
    io.read_byte = [this](int timeout_ms) {
      timeouts_asked.push_back(timeout_ms);
      if (next_key >= keys.size()) {
        ++reads_after_end;
        return TERMINAL_EOF;
      }
      int key = keys[next_key++];
      // A pause only shows to a reader that is willing to give up waiting.
      while (key == PAUSE && timeout_ms < 0) {
        if (next_key >= keys.size()) return TERMINAL_EOF;
        key = keys[next_key++];
      }
      return key;
    };
    io.screen_width = [this] { return width; };
    io.position = [this](int* c, int* r) {
      *c = col;
      *r = row;
    };
    io.move = [this](int c, int r) {
      if (c < 0 || r < 0 || c >= width || r >= height) return;  // refused, as the terminal does
      col = c;
      row = r;
    };
    io.write = [this](const char* utf8, size_t length) {
      for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\r') {
          col = 0;
        } else if (byte == '\n') {
          if (row + 1 < height) ++row;
        } else if ((byte & 0xC0) == 0x80) {
          cell(last_col, last_row) += static_cast<char>(byte);
        } else {
          cell(col, row) = std::string(1, static_cast<char>(byte));
          last_col = col;
          last_row = row;
          if (col < width - 1) ++col;
        }
      }
    };
    return io;
  }
};

std::vector<int> bytes(const std::string& text) {
  std::vector<int> out;
  for (unsigned char ch : text) out.push_back(ch);
  return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct input_case {
  const char* name;
  int width;
  int start_col;
  std::vector<int> keys;
  std::u16string text;        // what console_input returns
  std::string shown;          // the input row from the start column, as it ends up
  int end_col;                // output position afterwards
  int end_row;
  size_t keys_left;           // keys still unread when the input ended
};

void PrintTo(const input_case& k, std::ostream* os) { *os << k.name; }

int characters_in(const std::string& utf8) {
  int n = 0;
  for (unsigned char byte : utf8) n += (byte & 0xC0) != 0x80;
  return n;
}

class ConsoleInput : public ::testing::TestWithParam<input_case> {};

TEST_P(ConsoleInput, TakesTheTypedLine) {
  const input_case& k = GetParam();
  fake_console screen(k.width, k.start_col, 12, k.keys);
  std::u16string text = read_console_line(screen.io());

  EXPECT_EQ(text, k.text);
  EXPECT_EQ(screen.row_text(12, k.start_col, characters_in(k.shown)), k.shown);
  EXPECT_EQ(screen.cell(k.start_col - 1, 12), "-") << "the prompt was overwritten";
  EXPECT_EQ(screen.col, k.end_col);
  EXPECT_EQ(screen.row, k.end_row);
  EXPECT_EQ(screen.keys.size() - screen.next_key, k.keys_left);
  EXPECT_LE(screen.reads_after_end, 1) << "kept reading after end of input";
}

const std::string twenty_six = "abcdefghijklmnopqrstuvwxyz";

INSTANTIATE_TEST_SUITE_P(
    KeyStreams, ConsoleInput,
    ::testing::Values(
        input_case{"characters_then_cr", 80, 56, bytes("abc\rxyz"), u"abc", "abc   ", 0, 13, 3},
        input_case{"characters_then_lf", 80, 56, bytes("abc\nxyz"), u"abc", "abc   ", 0, 13, 3},
        input_case{"return_at_once", 80, 56, bytes("\r"), u"", "   ", 0, 13, 0},
        input_case{"backspace_as_bs", 80, 56, bytes("ab\x08" "c\r"), u"ac", "ac ", 0, 13, 0},
        input_case{"backspace_as_del", 80, 56, bytes("abc\x7f\x7fz\r"), u"az", "az  ", 0, 13,
                   0},
        input_case{"backspace_at_start_does_nothing", 80, 56, bytes("\x7f\x08x\r"), u"x", "x ",
                   0, 13, 0},
        input_case{"backspace_past_start_does_nothing", 80, 56, bytes("ab\x7f\x7f\x7f\x7fq\r"),
                   u"q", "q ", 0, 13, 0},
        input_case{"erased_characters_stay_blank", 80, 56, bytes("abcd\x7f\x7f"), u"ab", "ab  ",
                   58, 12, 0},
        input_case{"arrows_skipped", 80, 56, bytes("a\x1b[Ab\x1b[Bc\x1b[C\x1b[Dd\r"), u"abcd",
                   "abcd ", 0, 13, 0},
        input_case{"csi_with_parameters_skipped", 80, 56,
                   bytes("a\x1b[1;5Cb\x1b[15~c\x1b[3~d\r"), u"abcd", "abcd ", 0, 13, 0},
        input_case{"ss3_keys_skipped", 80, 56, bytes("a\x1bOPb\x1bOHc\r"), u"abc", "abc ", 0, 13,
                   0},
        input_case{"linux_console_function_key_skipped", 80, 56, bytes("a\x1b[[Ab\r"), u"ab",
                   "ab ", 0, 13, 0},
        input_case{"alt_with_key_skipped", 80, 56, bytes("a\x1b" "xb\x1b\x1b[Ac\r"), u"abc",
                   "abc ", 0, 13, 0},
        input_case{"lone_escape_skipped", 80, 56, bytes("a\x1b") + std::vector<int>{PAUSE} +
                   bytes("b\r"), u"ab", "ab ", 0, 13, 0},
        input_case{"control_characters_skipped", 80, 56, bytes("a\tb\x01" "c\x1a\r"), u"abc",
                   "abc ", 0, 13, 0},
        input_case{"utf8_character_is_one_column", 80, 56, bytes("\xc3\xa4" "b\xe2\x82\xac\r"),
                   u"\u00e4b\u20ac", "\xc3\xa4" "b\xe2\x82\xac ", 0, 13, 0},
        input_case{"broken_utf8_dropped", 80, 56, bytes("a\x80\xc3z\r"), u"az", "az ", 0, 13, 0},
        input_case{"at_most_23_characters_from_column_56_of_80", 80, 56,
                   bytes(twenty_six + "\r"), u"abcdefghijklmnopqrstuvw",
                   "abcdefghijklmnopqrstuvw ", 0, 13, 0},
        input_case{"backspace_at_the_limit_makes_room", 80, 56,
                   bytes(twenty_six + "\x7f" "Z\r"), u"abcdefghijklmnopqrstuvZ",
                   "abcdefghijklmnopqrstuvZ ", 0, 13, 0},
        input_case{"narrow_screen_limit", 60, 56, bytes("abcdef\r"), u"abc", "abc ", 0, 13, 0},
        // A control key typed before an escape sequence is complete counts as itself.
        input_case{"return_right_after_escape", 80, 56, bytes("a\x1b\rxy"), u"a", "a ", 0, 13,
                   2},
        input_case{"return_right_after_escape_escape", 80, 56, bytes("a\x1b\x1b\rxy"), u"a",
                   "a ", 0, 13, 2},
        input_case{"return_inside_ss3", 80, 56, bytes("a\x1bO\rxy"), u"a", "a ", 0, 13, 2},
        input_case{"return_inside_csi", 80, 56, bytes("a\x1b[12\rxy"), u"a", "a ", 0, 13, 2},
        input_case{"linefeed_inside_csi", 80, 56, bytes("a\x1b[\nxy"), u"a", "a ", 0, 13, 2},
        input_case{"backspace_inside_csi", 80, 56, bytes("ab\x1b[1\x7f" "c\r"), u"ac", "ac ", 0,
                   13, 0},
        input_case{"escape_inside_csi_starts_a_new_sequence", 80, 56,
                   bytes("a\x1b[1\x1b[Ab\r"), u"ab", "ab ", 0, 13, 0},
        input_case{"end_of_input_ends_the_wait", 80, 56, bytes("abc"), u"abc", "abc ", 59, 12,
                   0},
        input_case{"end_of_input_inside_a_sequence", 80, 56, bytes("ab\x1b["), u"ab", "ab ", 58,
                   12, 0},
        input_case{"end_of_input_inside_a_character", 80, 56, bytes("ab\xc3"), u"ab", "ab ", 58,
                   12, 0}),
    [](const ::testing::TestParamInfo<input_case>& info) { return std::string(info.param.name); });

// Only the byte after an Escape may time out; everything else waits for the next key.
TEST(ConsoleInputDetail, WaitsForKeysWithoutTimeoutExceptAfterEscape) {
  fake_console screen(80, 56, 12, bytes("a\x1b[Ab\x1b") + std::vector<int>{PAUSE} + bytes("\r"));
  read_console_line(screen.io());
  // a, ESC, [ (short wait), A, b, ESC, pause (short wait), CR
  std::vector<int> expected = {-1, -1, CONSOLE_ESCAPE_WAIT_MS, -1, -1, -1,
                               CONSOLE_ESCAPE_WAIT_MS, -1};
  EXPECT_EQ(screen.timeouts_asked, expected);
}

}  // namespace
