// Shared helpers for the engine tests.
//
// EngineTestAccess opens the engine's state so a test can arrange a fixture
// (positions, timers, a wounded boss) and then drive the engine through its
// public operations. The tests are single-threaded, so the field accessors
// hand out plain references without locking; the pass-throughs to Locked
// operations take the lock first, as the engine's own callers do.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/arena_engine.h"

namespace engine {

struct EngineTestAccess {
  // Runs fn with the engine's lock held.
  template <class Fn>
  static decltype(auto) locked(ArenaEngine& e, Fn&& fn) {
    std::lock_guard lock(e.mu);
    return fn();
  }

  // ---- fields ----
  static std::string& hostName(ArenaEngine& e) { return e.hostName; }
  static std::string& mode(ArenaEngine& e) { return e.mode; }
  static houseState& house(ArenaEngine& e) { return e.house; }
  static std::vector<dirtMound>& mounds(ArenaEngine& e) { return e.mounds; }
  static dirtMound& mound(ArenaEngine& e, std::size_t index) { return e.mounds.at(index); }
  static std::optional<bossFighter>& boss(ArenaEngine& e) { return e.boss; }
  static std::vector<std::string>& playerOrder(ArenaEngine& e) { return e.playerOrder; }
  static std::size_t playerCount(ArenaEngine& e) { return e.players.size(); }
  // Null when the id has not joined.
  static fighter* findPlayer(ArenaEngine& e, std::string_view id) {
    return e.findPlayerLocked(id);
  }
  // The joined player; fails the test when it is missing.
  static fighter& player(ArenaEngine& e, std::string_view id) {
    fighter* f = e.findPlayerLocked(id);
    EXPECT_NE(f, nullptr) << "no player " << id;
    if (f == nullptr) std::abort();
    return *f;
  }
  static std::vector<projectile>& projectiles(ArenaEngine& e) { return e.projectiles; }
  static std::vector<pickup>& pickups(ArenaEngine& e) { return e.pickups; }
  static const eventLog& events(ArenaEngine& e) { return e.events; }
  static int64_t& nextEventID(ArenaEngine& e) { return e.nextEventID; }
  static int64_t& nextProjID(ArenaEngine& e) { return e.nextProjID; }
  static int64_t& nextPickupID(ArenaEngine& e) { return e.nextPickupID; }
  static std::string& phase(ArenaEngine& e) { return e.phase; }
  static double& phaseTimer(ArenaEngine& e) { return e.phaseTimer; }
  static double& pickupTimer(ArenaEngine& e) { return e.pickupTimer; }
  static double& screenShake(ArenaEngine& e) { return e.screenShake; }
  static std::string& winnerID(ArenaEngine& e) { return e.winnerID; }
  static int64_t& matchNumber(ArenaEngine& e) { return e.matchNumber; }
  static randomSource& rng(ArenaEngine& e) { return e.rng; }

  // ---- Locked operations, run under the lock ----
  static void startCountdown(ArenaEngine& e) { locked(e, [&] { e.startCountdownLocked(); }); }
  static void checkMatchEnd(ArenaEngine& e) { locked(e, [&] { e.checkMatchEndLocked(); }); }
  static void spawnBoss(ArenaEngine& e) { locked(e, [&] { e.spawnBossLocked(); }); }
  static void emit(ArenaEngine& e, std::string_view kind, std::string_view text,
                   std::string_view element, double x, double y, int64_t value) {
    locked(e, [&] { e.emit(kind, text, element, x, y, value); });
  }
  static void stepFighters(ArenaEngine& e, double dt) {
    locked(e, [&] { e.stepFightersLocked(dt); });
  }
  static vec2 aimAssist(ArenaEngine& e, std::string_view id, double maxDist, double maxAngleDeg) {
    return locked(e, [&] { return e.aimAssistLocked(player(e, id), maxDist, maxAngleDeg); });
  }
  static void stepProjectiles(ArenaEngine& e, double dt) {
    locked(e, [&] { e.stepProjectilesLocked(dt); });
  }
  static void applyDamage(ArenaEngine& e, std::string_view targetID, std::string_view attackerID,
                          std::string_view element, int64_t dmg, double kx, double ky,
                          bool isUlt) {
    locked(e, [&] {
      e.applyDamageLocked(player(e, targetID), attackerID, element, dmg, kx, ky, isUlt);
    });
  }
  static void spawnPickup(ArenaEngine& e) { locked(e, [&] { e.spawnPickupLocked(); }); }
  static void stepPickups(ArenaEngine& e, double dt) {
    locked(e, [&] { e.stepPickupsLocked(dt); });
  }
  static void excavatePlayerLoot(ArenaEngine& e, std::string_view id, std::string_view kind,
                                 double mx, double my) {
    locked(e, [&] { e.excavatePlayerLootLocked(player(e, id), kind, mx, my); });
  }
  static void stepBoss(ArenaEngine& e, double dt) { locked(e, [&] { e.stepBossLocked(dt); }); }
  static void executeRandomBossAction(ArenaEngine& e, std::string_view prefix) {
    locked(e, [&] { e.executeRandomBossActionLocked(prefix); });
  }
  static void clickWakeUp(ArenaEngine& e) { locked(e, [&] { e.clickWakeUpLocked(); }); }
  static void thiefWakeUp(ArenaEngine& e) { locked(e, [&] { e.thiefWakeUpLocked(); }); }
  static void shotWakeUp(ArenaEngine& e) { locked(e, [&] { e.shotWakeUpLocked(); }); }
};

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

// The events of the log, oldest first.
inline std::vector<types::ArenaEvent> eventsOf(ArenaEngine& e) {
  const eventLog& log = EngineTestAccess::events(e);
  std::vector<types::ArenaEvent> copy;
  for (std::size_t index = 0; index < log.size(); ++index) copy.push_back(log[index]);
  return copy;
}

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
