// The measured loops of the built program still do every pass: in the machine code of main,
// each workload is a loop that loads its variable from memory and stores it back, and the
// text loop stores ten copies per pass. A compiler that folded, merged or hoisted a loop
// would leave no such loop behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_code.h"

namespace {

struct workload_case {
  const char* variable;
  int other_stores;  // stores to anything else in the same loop, at least
};

TEST(console_benchmark_code, every_workload_loop_reads_and_writes_memory_each_pass) {
  std::vector<instruction> code = disassemble(CONSOLE_BENCHMARK_PATH, "main");
  ASSERT_GT(code.size(), 50u) << "no main found in " << CONSOLE_BENCHMARK_PATH;
  std::vector<loop> loops = loops_in(code);

  const workload_case cases[] = {
      {"zahl_1", 0},
      {"zahl_2", 0},
      {"i", 10},  // ten copies into Text per pass
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    bool found = false;
    for (const loop& l : loops) {
      bool load = false, store = false;
      int other = 0;
      for (size_t k = l.first; k <= l.last; ++k) {
        load |= loads(code[k], c.variable);
        store |= stores(code[k], c.variable);
        if (code[k].symbol != c.variable && stores(code[k], "")) ++other;
      }
      if (load && store && other >= c.other_stores) found = true;
    }
    EXPECT_TRUE(found) << "no loop in main loads and stores " << c.variable
                       << " (and makes " << c.other_stores << " other stores) on every pass";
  }
}

}  // namespace
