#include "platform/release.h"

namespace {
void (*release_step)() = nullptr;
}  // namespace

void register_release_step(void (*step)()) { release_step = step; }

void run_release_step() {
  void (*step)() = release_step;
  release_step = nullptr;  // a step that ends the program again must not run twice
  if (step != nullptr) step();
}
