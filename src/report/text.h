// Text as the report keeps it.
#pragma once

#include <string>

namespace report {

// s without the blanks at either end.
std::string trimmed(const std::string& s);

// text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& text);

// UTF-8 text as it may go to a terminal: every control character but the line end (C0, DEL,
// C1) replaced by U+FFFD, one character for one, so that a label or name read from a result
// file cannot move the cursor, retitle the window or answer for the user.
std::string printable(const std::string& text);

}  // namespace report
