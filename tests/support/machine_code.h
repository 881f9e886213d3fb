// A built program's machine code, read back with objdump, for the tests that make sure the
// measured loops still do all their work once compiled.
#pragma once

#include <string>
#include <vector>

struct instruction {
  unsigned long address = 0;
  std::string mnemonic;
  std::string operands;
  std::string symbol;  // what a rip-relative operand or a call target names, without +offset
};

// The instructions of one function of program, by its demangled name as objdump shows it
// ("main", "run_int_test()"). Empty when there is no such function. objdump: the program that
// reads the file (a cross build's programs need the target's).
std::vector<instruction> disassemble(const std::string& program, const std::string& function,
                                     const std::string& objdump = "objdump");

// Whether the instruction reads or writes the variable var (by symbol).
bool loads(const instruction& ins, const std::string& var);
// var empty: a store to any memory operand, or a copy by a sanitizer's checked memcpy.
bool stores(const instruction& ins, const std::string& var);

struct loop {
  size_t first, last;  // indexes of the branch target and the backward branch
};

// Every stretch of code that a backward branch repeats.
std::vector<loop> loops_in(const std::vector<instruction>& code);
