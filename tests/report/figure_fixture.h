// A figure of drawing_benchmark with its per-run values and their summary, as the report keeps
// it: shared by the report's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report.h"

inline report::figure_result figure(const std::string& key, const std::string& unit,
                                    bool higher, std::vector<int64_t> values) {
  report::figure_result f;
  f.program = "drawing_benchmark";
  f.key = key;
  f.label = key;
  f.unit = unit;
  f.higher_is_better = higher;
  f.values = values;
  f.stats = report::summarise(values);
  return f;
}
