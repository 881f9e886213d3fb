// Random numbers from a standard generator, seeded once from the system's random source.
//
// Implements: platform/random.h.
// Depends on: <random>, rand_s (the system's random source, for the seed).
// Cannot: repeat a sequence from one run to the next.
#define _CRT_RAND_S
#include "platform/random.h"

#include <stdlib.h>

#include <random>

namespace {
std::mt19937& generator() {
  static std::mt19937 engine{[] {
    unsigned int seed = 0;
    rand_s(&seed);
    return seed;
  }()};
  return engine;
}
}  // namespace

int random_int(int low, int high) {
  return std::uniform_int_distribution<int>{low, high}(generator());
}
