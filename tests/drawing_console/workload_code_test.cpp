// The console tests of the built drawing_benchmark still do all their work: each workload is a
// loop that loads its counter from memory and stores it back on every pass, and the text loop
// makes all ten assignments on every pass. A compiler that folded a loop or merged assignments
// would leave no such loop behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_code.h"

namespace {

struct workload_case {
  const char* function;
  const char* counter;
  int string_calls;  // calls into the 16-bit text type per pass, at least
};

bool calls_the_text_type(const instruction& ins) {
  return ins.mnemonic.rfind("call", 0) == 0 &&
         ins.symbol.find("basic_string<char16_t") != std::string::npos;
}

TEST(drawing_benchmark_code, every_console_test_loop_does_every_pass) {
  const workload_case cases[] = {
      {"run_int_test()", "int_count", 0},
      {"run_float_test()", "float_count", 0},
      {"run_string_test()", "string_round", 10},  // ten assignments to text_value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<instruction> code = disassemble(DRAWING_BENCHMARK_PATH, c.function);
    ASSERT_FALSE(code.empty()) << "no " << c.function << " in " << DRAWING_BENCHMARK_PATH;
    bool found = false;
    for (const loop& l : loops_in(code)) {
      bool load = false, store = false;
      int calls = 0;
      for (size_t k = l.first; k <= l.last; ++k) {
        load |= loads(code[k], c.counter);
        store |= stores(code[k], c.counter);
        calls += calls_the_text_type(code[k]);
      }
      if (load && store && calls >= c.string_calls) found = true;
    }
    EXPECT_TRUE(found) << "no loop loads and stores " << c.counter << " and makes "
                       << c.string_calls << " text assignments on every pass";
  }
}

}  // namespace
