// The engine's event log: the newest events, oldest first, in a fixed ring.
//
// A ring of reused slots keeps emitting free of allocation once the texts
// have been seen: a new event overwrites the oldest slot in place, and the
// slot's strings keep their buffers. Not thread-safe: the engine owns it
// behind its lock.
#pragma once

#include <array>
#include <cstddef>

#include "types/records.h"

namespace engine {

class eventLog {
 public:
  static constexpr std::size_t capacity = 40;

  // Appends an event slot, dropping the oldest when the log is full, and
  // returns it for the caller to fill.
  types::ArenaEvent& append() {
    if (count < capacity) return slots[(first + count++) % capacity];
    types::ArenaEvent& slot = slots[first];
    first = (first + 1) % capacity;
    return slot;
  }

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // index 0 is the oldest event kept.
  const types::ArenaEvent& operator[](std::size_t index) const {
    return slots[(first + index) % capacity];
  }
  const types::ArenaEvent& back() const { return (*this)[count - 1]; }

 private:
  std::array<types::ArenaEvent, capacity> slots;
  std::size_t first = 0;
  std::size_t count = 0;
};

}  // namespace engine
