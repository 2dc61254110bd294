// Shared helpers for the engine tests: simulated time in host-sized ticks,
// event queries and common fixtures. State access is EngineTestAccess.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/arena_engine.h"
#include "tests/engine/engine_test_access.h"

namespace engine {

namespace testing_support {

inline constexpr double tickSeconds = 0.016;

// Steps the engine the way the host does: 16 ms ticks until `seconds` of
// simulated time have passed (rounded to whole ticks).
inline void runFor(ArenaEngine& e, double seconds) {
  const auto ticks = static_cast<long>(std::lround(seconds / tickSeconds));
  for (long tick = 0; tick < ticks; ++tick) e.Step(tickSeconds);
}

inline void runTicks(ArenaEngine& e, long ticks) {
  for (long tick = 0; tick < ticks; ++tick) e.Step(tickSeconds);
}

// The events of the log, oldest first, as the snapshot carries them.
inline std::vector<types::ArenaEvent> eventsOf(ArenaEngine& e) { return e.Snapshot().RecentEvents; }

// Events of one kind, oldest first.
inline std::vector<types::ArenaEvent> eventsOfKind(ArenaEngine& e, std::string_view kind) {
  std::vector<types::ArenaEvent> matching;
  for (const types::ArenaEvent& event : eventsOf(e)) {
    if (event.Kind == kind) matching.push_back(event);
  }
  return matching;
}

// Joins players "kid1".."kidN", named "Kid1".., of species "sparkit".
inline void joinPlayers(ArenaEngine& e, int count, std::string_view element = "normal") {
  for (int number = 1; number <= count; ++number) {
    e.JoinPlayer("kid" + std::to_string(number), "Kid" + std::to_string(number), "sparkit",
                 element);
  }
}

// Puts a joined player at a spot, standing still.
inline fighter& place(ArenaEngine& e, std::string_view id, double x, double y) {
  fighter& f = EngineTestAccess::player(e, id);
  f.x = x;
  f.y = y;
  f.vx = 0;
  f.vy = 0;
  return f;
}

// A mound's arena position, as the engine places it.
inline vec2 moundAt(ArenaEngine& e, std::size_t index) {
  return EngineTestAccess::moundPosition(e, index);
}

// Steps through the countdown into the fight; fails the test when no fight
// begins within 5 s of simulated time.
inline void startFight(ArenaEngine& e) {
  for (int tick = 0; tick < 320 && EngineTestAccess::phase(e) != "fighting"; ++tick) {
    e.Step(tickSeconds);
  }
  ASSERT_EQ(EngineTestAccess::phase(e), "fighting");
}

}  // namespace testing_support

}  // namespace engine
