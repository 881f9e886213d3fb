// printf's formatting for the consoles' console_printf: the text goes into a small buffer of
// its own, and into a larger one only when it does not fit. Header only, as utf8.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <vector>

class formatted_text {
 public:
  // Formats with args, which stay the caller's to end (va_end).
  formatted_text(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    length_ = std::vsnprintf(small_, sizeof small_, format, args);
    if (length_ >= 0 && static_cast<size_t>(length_) >= sizeof small_) {
      large_.resize(static_cast<size_t>(length_) + 1);
      std::vsnprintf(large_.data(), large_.size(), format, again);
      text_ = large_.data();
    }
    va_end(again);
  }
  formatted_text(const formatted_text&) = delete;
  formatted_text& operator=(const formatted_text&) = delete;

  // The text's length, negative when it could not be formatted.
  int length() const { return length_; }
  const char* data() const { return text_; }

 private:
  char small_[512];
  std::vector<char> large_;
  const char* text_ = small_;
  int length_ = -1;
};
