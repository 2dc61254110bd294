#include "engine/random_source.h"

namespace engine {

int64_t randomSource::uniformInt(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  // Reject the top sliver of draws that would favour small remainders.
  const uint64_t limit = UINT64_MAX - (UINT64_MAX % span + 1) % span;
  uint64_t draw = bits();
  while (draw > limit) draw = bits();
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + draw % span);
}

double randomSource::uniformReal() { return static_cast<double>(bits() >> 11) * 0x1.0p-53; }

}  // namespace engine
