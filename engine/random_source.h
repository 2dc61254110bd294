// The engine's one pseudo-random generator.
//
// The mapping from raw 64-bit draws to integers and reals is our own rather
// than std::uniform_*_distribution, whose output differs between standard
// libraries; this way a seed gives the same game on every platform.
// Not thread-safe: the engine draws from it only with its lock held.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class randomSource {
 public:
  explicit randomSource(uint64_t seed) : bits(seed) {}

  // Uniform integer in [lo, hi); returns lo when the range is empty.
  int64_t uniformInt(int64_t lo, int64_t hi);

  // Uniform real in [0, 1), with 53 random bits.
  double uniformReal();

 private:
  std::mt19937_64 bits;
};

}  // namespace engine
