// Every floating-point operation of the plotter is rounded on its own: built for a processor
// that has fused multiply-add, with the flags the programs are built with, the plotter's code
// holds no fused operation (which rounds once for a multiply and an add, and moves pixels).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(plotter_rounding, no_multiply_and_add_fused_even_where_the_processor_has_it) {
  std::string command = std::string("objdump -d --no-show-raw-insn '") + PLOTTER_OBJECT + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  int instructions = 0;
  std::string fused;
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.find(":\t") == std::string::npos) continue;
    ++instructions;
    for (const char* op : {"vfmadd", "vfmsub", "vfnmadd", "vfnmsub"})
      if (text.find(op) != std::string::npos) fused += text;
  }
  pclose(pipe);
  ASSERT_GT(instructions, 50) << "no plotter code in " << PLOTTER_OBJECT;
  EXPECT_EQ(fused, "");
}

}  // namespace
