// The report's tables: what a result, a comparison or several results put in rows.
#pragma once

#include <string>
#include <vector>

#include "environment.h"
#include "results.h"
#include "table.h"

namespace report {

// The tables of a result, a comparison and results side by side.
table figures_table(const result& r);
table comparison_table(const comparison& c);
table environment_differences_table(const comparison& c);
table side_by_side_table(const std::vector<result>& results, const std::vector<std::string>& names);
// The same for people: each cell the median with its ratio to the baseline column ("1.35×
// slower"), the interval and runs beneath; a last row of each column's environment.
table side_by_side_display_table(const std::vector<result>& results,
                                 const std::vector<std::string>& names, size_t baseline);
// How a value compares with the baseline's: "1.35× slower", "2.00× faster", "1.00×".
std::string ratio_text(double value, double baseline, const std::string& unit,
                       bool higher_is_better);
table environment_table(const environment& env);

}  // namespace report
