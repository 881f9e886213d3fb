/*
 * Checks what a pseudo-terminal session shows against the two benchmark programs' screens, text
 * and colour cell by cell, and checks a console_benchmark output file against the text it should
 * hold. The drawing checks start from a blank grid with the fixed layout written in, add markers,
 * results and the prompt, then compare row by row. Durations are read back from the screen itself,
 * so only their place, form and colour are held to. The console checks build a list of coloured
 * texts and lay them into a grid the size of the session. Every colour test that takes a
 * colour_reading goes through shows_as, so that reading decides whether a terminal default may
 * stand for grey on black.
 */
#include "console_screens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

// A colour matches when equal; under console_defaults the terminal's default (-1) also stands for
// the console's grey foreground or black background, and for nothing else.
bool shows_as(colour_reading how, int terminal_colour, int console_colour, bool foreground) {
  if (terminal_colour == console_colour) return true;
  int default_colour = foreground ? GREY : BLACK;
  return how == colour_reading::console_defaults && terminal_colour == -1 &&
         console_colour == default_colour;
}

void expect_colours(const pty_session& s, colour_reading how, int row, int col, int length,
                    int fg, int bg, const char* what) {
  for (int c = col; c < col + length; ++c) {
    EXPECT_TRUE(shows_as(how, s.fg_at(row, c), fg, true))
        << what << " at row " << row << " column " << c << ": colour " << s.fg_at(row, c)
        << ", expected " << fg;
    EXPECT_TRUE(shows_as(how, s.bg_at(row, c), bg, false))
        << what << " at row " << row << " column " << c << ": background " << s.bg_at(row, c)
        << ", expected " << bg;
  }
}

// --- drawing_benchmark ---

namespace {

const std::string drawing_heading =
    std::string(screen_layout::heading_start) + screen_layout::drawing_benchmark_language;

std::vector<placed_text> drawing_layout_texts() {
  // The heading comes first at row 0 column 0; its text points into drawing_heading, which is
  // defined above and so is built first in this file.
  std::vector<placed_text> out = {{0, 0, drawing_heading.c_str()}};
  for (const placed_text& t : screen_layout::drawing_benchmark_texts) out.push_back(t);
  return out;
}

}  // namespace

const std::vector<placed_text> drawing_layout = drawing_layout_texts();

const char* const drawing_prompt = screen_layout::drawing_benchmark_closing.text;

// Every cell starts as one space, then the fixed layout is written in, so a fresh screen is what
// the program shows before any test runs.
drawing_screen::drawing_screen()
    : cells(DRAWING_ROWS, std::vector<std::string>(DRAWING_COLS, " ")) {
  for (const placed_text& t : drawing_layout) put(t.row, t.col, t.text);
}

// Text is split by cells_of, one entry per cell, and written rightwards from col.
void drawing_screen::put(int row, int col, const std::string& text) {
  for (const std::string& cell : cells_of(text)) cells[row][col++] = cell;
}

std::string drawing_screen::row(int r) const {
  std::string text;
  for (const std::string& cell : cells[r]) text += cell;
  return text;
}

void expect_screen(const pty_session& s, const drawing_screen& want) {
  for (int r = 0; r < DRAWING_ROWS; ++r) EXPECT_EQ(s.row_text(r), want.row(r)) << "row " << r;
}

void expect_layout_colours(const pty_session& s, colour_reading how, int marker_row) {
  for (const placed_text& t : drawing_layout) {
    int length = static_cast<int>(cells_of(t.text).size());
    // On the marker row, the text starting at column 0 has its columns 2 and 3 skipped: they hold
    // the marker, whose colour the caller checks.
    if (t.row == marker_row && t.col == 0) {
      expect_colours(s, how, t.row, 0, 2, GREY, BLACK, t.text);
      expect_colours(s, how, t.row, 4, length - 4, GREY, BLACK, t.text);
    } else {
      expect_colours(s, how, t.row, t.col, length, GREY, BLACK, t.text);
    }
  }
}

// The duration must end in column 73 with " ms]" in columns 74 to 77, and the scan goes left over
// digits. For "1234 ms]" the digits start at 70, and columns 70 to 76 (digits and " ms", not the
// bracket) must be yellow on black.
std::string expect_duration(const pty_session& s, colour_reading how, int row) {
  EXPECT_EQ(s.text_at(row, 74, 4), " ms]") << "row " << row;
  int first = 73;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(s.text_at(row, first - 1, 1)[0])))
    --first;
  std::string digits = s.text_at(row, first, 74 - first);
  EXPECT_FALSE(digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])))
      << "no duration ending in column 73 on row " << row << ": " << s.row_text(row);
  // "0" alone is allowed; "0123" is not.
  EXPECT_TRUE(digits == "0" || digits[0] != '0') << "leading zero: " << digits;
  expect_colours(s, how, row, first, 77 - first, YELLOW, BLACK, "duration");
  return digits;
}

// Durations are taken from the screen being checked, so the comparison holds their place and form,
// not their values; "1234" is put at column 70, so its " ms" ends in column 76.
drawing_screen drawing_results_screen(const pty_session& s, colour_reading how) {
  drawing_screen want;
  for (int row = 4; row <= 6; ++row) {
    want.put(row, 2, "ok");
    std::string digits = expect_duration(s, how, row);
    want.put(row, 74 - static_cast<int>(digits.size()), digits + " ms");
  }
  want.put(12, 9, drawing_prompt);
  return want;
}

void expect_test_1_running(const pty_session& s, colour_reading how) {
  drawing_screen want;
  want.put(4, 2, "->");
  expect_screen(s, want);
  expect_layout_colours(s, how, 4);
  expect_colours(s, how, 4, 2, 2, GREEN, BLACK, "running marker");
  EXPECT_FALSE(s.cursor_visible());
}

void expect_closing_prompt(const pty_session& s, colour_reading how) {
  expect_screen(s, drawing_results_screen(s, how));
  for (int row = 4; row <= 6; ++row) expect_colours(s, how, row, 2, 2, GREEN, BLACK, "ok");
  expect_colours(s, how, 12, 9, 47, GREEN, BLACK, "prompt");
}

// Returns -1 when the unit does not follow last_digit, no digit ends there, or the number has a
// leading zero; otherwise every digit and unit cell must be yellow exactly, with no terminal
// default allowed.
int64_t figure(const pty_session& s, int row, int last_digit, const std::string& unit) {
  if (s.text_at(row, last_digit + 1, static_cast<int>(unit.size())) != unit) return -1;
  int first = last_digit + 1;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(s.text_at(row, first - 1, 1)[0])))
    --first;
  if (first > last_digit) return -1;
  const std::string digits = s.text_at(row, first, last_digit + 1 - first);
  if (digits.size() > 1 && digits[0] == '0') return -1;
  for (int c = first; c <= last_digit + static_cast<int>(unit.size()); ++c)
    EXPECT_EQ(s.fg_at(row, c), YELLOW) << "row " << row << " column " << c;
  return std::stoll(digits);
}

// --- console_benchmark ---

const std::string console_benchmark_heading =
    std::string(screen_layout::heading_start) + screen_layout::console_benchmark_language;
const std::string console_benchmark_closing = screen_layout::console_benchmark_closing.text;
const char* const (&console_benchmark_descriptions)[3] = screen_layout::console_test_descriptions;

// marks and results need at least three entries each, one per test on rows 4 to 6. A mark of two
// spaces is grey and any other is green; an empty result is nine grey spaces filling columns 68 to
// 76 between the brackets.
std::vector<coloured_text> console_benchmark_screen(const std::vector<std::string>& marks,
                                                    const std::vector<std::string>& results,
                                                    bool closed) {
  std::vector<coloured_text> out = {
      {0, 0, GREY, console_benchmark_heading},
      {1, 0, GREY, screen_layout::rule},
      {13, 0, GREY, screen_layout::step_note},
  };
  for (int t = 0; t < 3; ++t) {
    int row = 4 + t;
    out.push_back({row, 0, GREY, "[ "});
    out.push_back({row, 2, marks[t] == "  " ? GREY : GREEN, marks[t]});
    out.push_back({row, 4, GREY, " ]   " + std::string(console_benchmark_descriptions[t])});
    out.push_back({row, 67, GREY, "["});
    if (results[t].empty())
      out.push_back({row, 68, GREY, std::string(9, ' ')});
    else
      out.push_back({row, 68, YELLOW, results[t]});
    out.push_back({row, 77, GREY, "]"});
  }
  if (closed) out.push_back({8, 9, GREEN, console_benchmark_closing});
  return out;
}

void expect_screen(const pty_session& s, colour_reading how,
                   const std::vector<coloured_text>& texts) {
  // Cells that no text names stay a space and must show blank, but their colours are not checked.
  std::vector<std::vector<std::string>> cells(s.rows(), std::vector<std::string>(s.cols(), " "));
  for (const auto& t : texts) {
    size_t k = 0;
    for (int c = t.col; k < t.text.size() && c < s.cols(); ++c) {
      size_t n = 1;
      while (k + n < t.text.size() && (t.text[k + n] & 0xC0) == 0x80) ++n;
      cells[t.row][c] = t.text.substr(k, n);
      k += n;
      if (!shows_as(how, s.fg_at(t.row, c), t.fg, true) ||
          !shows_as(how, s.bg_at(t.row, c), BLACK, false))
        ADD_FAILURE() << "row " << t.row << " col " << c << " of \"" << t.text << "\": colour "
                      << s.fg_at(t.row, c) << " on " << s.bg_at(t.row, c) << ", expected "
                      << t.fg << " on black";
    }
  }
  for (int r = 0; r < s.rows(); ++r) {
    std::string expected;
    for (const auto& cell : cells[r]) expected += cell;
    EXPECT_EQ(s.row_text(r), expected) << "row " << r;
  }
}

void expect_console_benchmark_test_1_running(const pty_session& s, colour_reading how) {
  // Row 4 from column 68 holds test 1's result field; nine spaces mean it has no result yet.
  if (s.text_at(4, 68, 9) == "         ") {  // still in test 1 (it takes far longer than this)
    expect_screen(s, how, console_benchmark_screen({"->", "  ", "  "}, {"", "", ""}, false));
    EXPECT_FALSE(s.cursor_visible());
  } else {
    ADD_FAILURE() << "test 1 ended before its screen could be read: " << s.row_text(4);
  }
}

std::vector<std::string> results_on_screen(const pty_session& s) {
  // Each nine-column field must be right-aligned like "  1500 ms": up to five spaces, one to six
  // digits, then " ms". Fields that fail are still returned.
  const std::regex result(R"( {0,5}[0-9]{1,6} ms)");
  std::vector<std::string> results;
  for (int row : {4, 5, 6}) {
    results.push_back(s.text_at(row, 68, 9));
    EXPECT_TRUE(std::regex_match(results.back(), result)) << results.back();
  }
  return results;
}

bool screen_contains(const pty_session& s, const std::string& text) {
  for (int r = 0; r < s.rows(); ++r)
    if (s.row_text(r).find(text) != std::string::npos) return true;
  return false;
}

namespace {

std::string regex_literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\-])");
  // "$&" puts back the whole match after a backslash, so "[ ok ]" becomes "\[ ok \]".
  return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace

// The file holds what the program wrote, in order and without line breaks: the layout with blank
// markers and result fields, then for each test "->", "ok" and a six-character right-aligned
// duration such as "  1500 ms", then the closing text.
std::string console_benchmark_file_pattern() {
  const std::string duration = "[ 0-9]{5}[0-9] ms";
  std::string pattern = regex_literal(console_benchmark_heading);
  pattern += regex_literal(screen_layout::rule);
  for (const char* description : console_benchmark_descriptions)
    pattern += regex_literal("[    ]   " + std::string(description)) + regex_literal("[         ]");
  pattern += regex_literal(screen_layout::step_note);
  for (int t = 0; t < 3; ++t) pattern += regex_literal("->") + "ok" + duration;
  pattern += regex_literal(console_benchmark_closing);
  return pattern;
}

void expect_console_benchmark_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  std::string text = got.str();
  // Line breaks and escape bytes are checked on their own, so their presence is named before the
  // whole-text match.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\033'), std::string::npos);
  EXPECT_TRUE(std::regex_match(text, std::regex(console_benchmark_file_pattern()))) << text;
}
