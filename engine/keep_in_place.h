// The tick's pass over a list of things in flight (projectiles, pickups).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

// Runs stepOne on each item, oldest first, and keeps those for which it
// returns true. Survivors are moved down in place, so the list keeps its
// order and the tick does not allocate. stepOne must not add to the list.
template <class T, class StepFn>
void stepAndKeep(std::vector<T>& items, StepFn&& stepOne) {
  std::size_t kept = 0;
  for (std::size_t index = 0; index < items.size(); ++index) {
    T& item = items[index];
    if (!stepOne(item)) continue;
    if (kept != index) items[kept] = std::move(item);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

}  // namespace engine
