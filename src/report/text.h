// Text as the report keeps it.
#pragma once

#include <string>

namespace report {

// s without the blanks at either end.
std::string trimmed(const std::string& s);

// text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& text);

}  // namespace report
