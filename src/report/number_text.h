// Numbers as the report shows them to people and in its files.
#pragma once

#include <cstdint>
#include <string>

namespace report {

// Numbers as the tables show them: whole numbers without a point, others with one decimal.
std::string number_text(double v);
// A figure's value given in 1/scale of its unit, as the tables show it (two decimals when
// scaled).
std::string value_text(double raw, int64_t scale);
// Numbers of five digits or more with their thousands grouped ("10,187,779"), for what people
// read; digits after a point or within a word stay as they are.
std::string grouped(const std::string& text);
// A change as a signed per cent ("+3.2 %"); "-" for NaN.
std::string percent_text(double fraction);
// A p-value to three places; "< 0.001" below that.
std::string p_text(double p);

}  // namespace report
