// The measured loops of the built programs still do every pass: in the machine code of
// console_benchmark's main, each workload is a loop that loads its variable from memory and
// stores it back, and the text loop stores ten copies per pass; in drawing_benchmark, each
// console test is a loop that loads and stores its counter, and the text loop makes all ten
// assignments per pass. A compiler that folded, merged or hoisted a loop would leave no such
// loop behind. Built for the Linux programs and, with the target's objdump, for the .exe files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_code.h"

#ifndef OBJDUMP
#define OBJDUMP "objdump"  // the build's own; a cross build's program needs the target's
#endif

namespace {

struct workload_case {
  const char* variable;
  int other_stores;  // stores to anything else in the same loop, at least
};

TEST(console_benchmark_code, every_workload_loop_reads_and_writes_memory_each_pass) {
  std::vector<instruction> code = disassemble(CONSOLE_BENCHMARK_PATH, "main", OBJDUMP);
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

#ifdef DRAWING_BENCHMARK_PATH
struct drawing_case {
  const char* function;
  const char* counter;
  int text_calls;  // calls into the 16-bit text type per pass, at least
};

bool calls_the_text_type(const instruction& ins) {
  return ins.mnemonic.rfind("call", 0) == 0 &&
         ins.symbol.find("basic_string<char16_t") != std::string::npos;
}

TEST(drawing_benchmark_code, every_console_test_loop_does_every_pass) {
  const drawing_case cases[] = {
      {"run_int_test()", "int_count", 0},
      {"run_float_test()", "float_count", 0},
      {"run_string_test()", "string_round", 10},  // ten assignments to text_value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<instruction> code = disassemble(DRAWING_BENCHMARK_PATH, c.function, OBJDUMP);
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
      if (load && store && calls >= c.text_calls) found = true;
    }
    EXPECT_TRUE(found) << "no loop loads and stores " << c.counter << " and makes "
                       << c.text_calls << " text assignments on every pass";
  }
}
#endif

}  // namespace
