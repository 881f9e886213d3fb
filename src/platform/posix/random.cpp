// Random numbers from a standard generator, seeded once from the system's entropy source.
//
// Implements: platform/random.h.
// Depends on: <random> (std::random_device for the seed).
// Cannot: repeat a sequence from one run to the next.
#include "platform/random.h"

#include <random>

namespace {
std::mt19937& generator() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}
}  // namespace

int random_int(int low, int high) {
  return std::uniform_int_distribution<int>{low, high}(generator());
}
