// The measured loops of the built program still do every pass: in the machine code of main,
// each workload is a loop that loads its variable from memory and stores it back, and the
// text loop stores ten copies per pass. A compiler that folded, merged or hoisted a loop
// would leave no such loop behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef OBJDUMP
#define OBJDUMP "objdump"  // the build's own; a cross build's program needs the target's
#endif

namespace {

struct instruction {
  unsigned long address = 0;
  std::string mnemonic;
  std::string operands;
  std::string symbol;  // the variable a rip-relative operand names, without +offset
};

// The instructions of one function (its name as objdump -C shows it, e.g. "main").
std::vector<instruction> disassemble(const std::string& program, const std::string& function) {
  std::string command = std::string(OBJDUMP) + " -d --no-show-raw-insn -C '" + program + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<instruction> out;
  if (!pipe) return out;
  // "    13ab:\tmov    %eax,0x4d7f(%rip)        # 6130 <zahl_1>"
  char buf[1024];
  bool in_main = false;
  while (fgets(buf, sizeof buf, pipe)) {
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.find("<" + function + ">:") != std::string::npos) {
      in_main = true;
      continue;
    }
    if (!in_main) continue;
    if (text.empty()) break;
    auto colon = text.find(':');
    auto tab = text.find('\t');
    if (colon == std::string::npos || tab == std::string::npos) continue;
    instruction ins;
    ins.address = std::strtoul(text.c_str(), nullptr, 16);
    std::string rest = text.substr(tab + 1);
    auto space = rest.find(' ');
    ins.mnemonic = rest.substr(0, space);
    if (ins.mnemonic.empty()) continue;
    std::string operands = space == std::string::npos ? "" : rest.substr(space);
    auto hash = operands.find('#');
    if (hash != std::string::npos) {
      auto open = operands.find('<', hash);
      auto close = operands.find_first_of("+>", open);
      if (open != std::string::npos && close != std::string::npos)
        ins.symbol = operands.substr(open + 1, close - open - 1);
      operands.resize(hash);
    }
    auto first = operands.find_first_not_of(' ');
    auto last = operands.find_last_not_of(' ');
    ins.operands = first == std::string::npos ? "" : operands.substr(first, last - first + 1);
    out.push_back(ins);
  }
  pclose(pipe);
  return out;
}

// AT&T order: the destination is the last operand.
bool memory_is_destination(const instruction& ins) {
  auto comma = ins.operands.rfind(',');
  std::string last = comma == std::string::npos ? ins.operands : ins.operands.substr(comma + 1);
  return last.find('(') != std::string::npos;
}

bool compares_only(const instruction& ins) {
  return ins.mnemonic.rfind("cmp", 0) == 0 || ins.mnemonic.rfind("test", 0) == 0 ||
         ins.mnemonic.rfind("ucomis", 0) == 0 || ins.mnemonic.rfind("comis", 0) == 0;
}

bool loads(const instruction& ins, const std::string& var) {
  if (ins.symbol != var) return false;
  if (!memory_is_destination(ins)) return true;
  // A memory destination is also read unless the instruction only writes it.
  return ins.mnemonic.rfind("mov", 0) != 0;
}

bool stores(const instruction& ins, const std::string& var) {
  return (var.empty() || ins.symbol == var) && memory_is_destination(ins) && !compares_only(ins);
}

struct loop {
  size_t first, last;  // indexes of the branch target and the backward branch
};

std::vector<loop> loops_in(const std::vector<instruction>& code) {
  std::vector<loop> out;
  for (size_t k = 0; k < code.size(); ++k) {
    if (code[k].mnemonic[0] != 'j') continue;
    char* end = nullptr;
    unsigned long to = std::strtoul(code[k].operands.c_str(), &end, 16);
    if (end == code[k].operands.c_str()) continue;  // an indirect jump
    if (to > code[k].address) continue;
    for (size_t j = 0; j <= k; ++j)
      if (code[j].address == to) out.push_back({j, k});
  }
  return out;
}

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

#ifdef DRAWING_BENCHMARK_PATH
// drawing_benchmark's workloads, one function each: the counter loops load and store their
// variable every pass, and the text loop makes ten copying assignments (a call each) per pass.
struct drawing_case {
  const char* function;
  const char* variable;
  int calls;  // calls in the same loop, at least
};

TEST(drawing_benchmark_code, every_workload_loop_reads_and_writes_memory_each_pass) {
  const drawing_case cases[] = {
      {"run_int_test()", "int_count", 0},
      {"run_float_test()", "float_count", 0},
      {"run_string_test()", "string_round", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<instruction> code = disassemble(DRAWING_BENCHMARK_PATH, c.function);
    ASSERT_GT(code.size(), 3u) << "no " << c.function << " in " << DRAWING_BENCHMARK_PATH;
    bool found = false;
    for (const loop& l : loops_in(code)) {
      bool load = false, store = false;
      int calls = 0;
      for (size_t k = l.first; k <= l.last; ++k) {
        load |= loads(code[k], c.variable);
        store |= stores(code[k], c.variable);
        if (code[k].mnemonic.rfind("call", 0) == 0) ++calls;
      }
      if (load && store && calls >= c.calls) found = true;
    }
    EXPECT_TRUE(found) << "no loop loads and stores " << c.variable << " (with " << c.calls
                       << " calls) on every pass";
  }
}
#endif

}  // namespace
