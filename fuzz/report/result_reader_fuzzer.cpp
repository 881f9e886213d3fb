// The result file's reader fed any bytes, as a hostile or broken file would hold them. A file
// is either refused with invalid_result or read; anything else (another exception, a crash, a
// sanitizer's report, a leak, an input that takes seconds) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "result_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    report::read_result_text(std::string_view(reinterpret_cast<const char*>(data), size),
                             "input.json");
  } catch (const report::invalid_result&) {
  }
  return 0;
}
