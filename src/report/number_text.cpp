// Numbers as the report shows them to people and in its files.
#include "number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace report {

std::string number_text(double v) {
  if (std::isnan(v)) return "-";
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string value_text(double raw, int64_t scale) {
  if (scale == 1 || std::isnan(raw)) return number_text(raw);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", raw / double(scale));
  return buf;
}

std::string grouped(const std::string& text) {
  std::string out;
  size_t k = 0;
  while (k < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) {
      out += text[k++];
      continue;
    }
    size_t end = k;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    const std::string digits = text.substr(k, end - k);
    // Digits after a point, or in a word or a hash ("x86", "0a1b2c3"), stay as they are.
    const bool part_of_word =
        (k > 0 && (std::isalpha(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == '.' ||
                   text[k - 1] == '_')) ||
        (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])) &&
         text[end] != 'x');
    if (digits.size() < 5 || part_of_word || digits[0] == '0') {
      out += digits;
    } else {
      for (size_t d = 0; d < digits.size(); ++d) {
        if (d > 0 && (digits.size() - d) % 3 == 0) out += ',';
        out += digits[d];
      }
    }
    k = end;
  }
  return out;
}

std::string percent_text(double fraction) {
  if (std::isnan(fraction)) return "-";
  if (std::isinf(fraction)) return fraction > 0 ? "inf" : "-inf";
  // A change that rounds to nothing has no sign: "-0.0 %" would read as a loss.
  const double tenths = std::round(fraction * 1000.0);
  if (tenths == 0) return "0.0 %";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f %%", tenths / 10.0);
  return buf;
}

std::string p_text(double p) {
  if (p < 0.001) return "< 0.001";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", p);
  return buf;
}

}  // namespace report
