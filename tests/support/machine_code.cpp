// Reading a built program's machine code back with objdump (x86-64, AT&T syntax).
#include "machine_code.h"

#include <cstdio>
#include <cstdlib>

std::vector<instruction> disassemble(const std::string& program, const std::string& function,
                                     const std::string& objdump) {
  // Without raw bytes, with demangled names, so function can be matched as objdump shows it; the
  // program path is single-quoted for the shell.
  std::string command = objdump + " -d --no-show-raw-insn -C '" + program + "'";
  const std::string heading = "<" + function + ">:";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<instruction> out;
  if (!pipe) return out;
  // "    13ab:\tmov    %eax,0x4d7f(%rip)        # 6130 <zahl_1>"
  char buf[1024];
  // Set once the "<function>:" heading line appears; the first empty line after it ends the
  // function.
  bool inside = false;
  while (fgets(buf, sizeof buf, pipe)) {
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.find(heading) != std::string::npos) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (text.empty()) break;
    auto colon = text.find(':');
    auto tab = text.find('\t');
    if (colon == std::string::npos || tab == std::string::npos) continue;
    instruction ins;
    // Leading spaces are skipped and parsing stops at the colon: "    13ab:" gives 0x13ab.
    ins.address = std::strtoul(text.c_str(), nullptr, 16);
    std::string rest = text.substr(tab + 1);
    auto space = rest.find(' ');
    ins.mnemonic = rest.substr(0, space);
    if (ins.mnemonic.empty()) continue;
    std::string operands = space == std::string::npos ? "" : rest.substr(space);
    auto hash = operands.find('#');
    // For a call, the symbol is everything between the first '<' and the last '>', so "name(args)
    // [clone .isra.0]" stays whole; the operands keep only the target address.
    if (ins.mnemonic.rfind("call", 0) == 0) {
      // "call   51d0 <name(args) [clone .isra.0]>": the callee's name.
      auto open = operands.find('<');
      auto close = operands.rfind('>');
      if (open != std::string::npos && close != std::string::npos && close > open)
        ins.symbol = operands.substr(open + 1, close - open - 1);
      operands.resize(open == std::string::npos ? operands.size() : open);
    } else if (hash != std::string::npos) {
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

namespace {

// AT&T order: the destination is the last operand.
bool memory_is_destination(const instruction& ins) {
  // The last operand names memory when it has a base in parentheses, as "0x4d7f(%rip)".
  auto comma = ins.operands.rfind(',');
  std::string last = comma == std::string::npos ? ins.operands : ins.operands.substr(comma + 1);
  return last.find('(') != std::string::npos;
}

// These only read their operands, so a memory operand in last place is not written.
bool compares_only(const instruction& ins) {
  return ins.mnemonic.rfind("cmp", 0) == 0 || ins.mnemonic.rfind("test", 0) == 0 ||
         ins.mnemonic.rfind("ucomis", 0) == 0 || ins.mnemonic.rfind("comis", 0) == 0;
}

// In a program built with AddressSanitizer a copy is a call of its checked memcpy, which writes
// the destination as the copy's own stores would.
bool checked_copy(const instruction& ins) {
  return ins.mnemonic.rfind("call", 0) == 0 && ins.symbol == "__asan_memcpy";
}

}  // namespace

// A memory source is always a read; a memory destination is a read as well for, say, add, but not
// for mov, which only writes it.
bool loads(const instruction& ins, const std::string& var) {
  if (ins.symbol != var) return false;
  if (!memory_is_destination(ins)) return true;
  // A memory destination is also read unless the instruction only writes it.
  return ins.mnemonic.rfind("mov", 0) != 0;
}

bool stores(const instruction& ins, const std::string& var) {
  // With var empty, any call of the checked memcpy counts as a store.
  if (var.empty() && checked_copy(ins)) return true;
  return (var.empty() || ins.symbol == var) && memory_is_destination(ins) && !compares_only(ins);
}

std::vector<loop> loops_in(const std::vector<instruction>& code) {
  std::vector<loop> out;
  for (size_t k = 0; k < code.size(); ++k) {
    // Only jumps: disassemble drops instructions with an empty mnemonic, so the first character
    // exists.
    if (code[k].mnemonic[0] != 'j') continue;
    char* end = nullptr;
    unsigned long to = std::strtoul(code[k].operands.c_str(), &end, 16);
    if (end == code[k].operands.c_str()) continue;  // an indirect jump
    // Only backward jumps; for each instruction at the target address, the loop runs from it to
    // the jump, e.g. a jne 13a0 at 13c0 with index 2 at 13a0 gives {2, k}.
    if (to > code[k].address) continue;
    for (size_t j = 0; j <= k; ++j)
      if (code[j].address == to) out.push_back({j, k});
  }
  return out;
}
