// EngineTestAccess opens the engine's state so a test or benchmark can
// arrange a fixture (positions, timers, a wounded boss) and then drive the
// engine through its public operations. Tests are single-threaded, so the
// field accessors hand out plain references without locking; the
// pass-throughs to Locked operations take the lock first, as the engine's
// own callers do.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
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
  // The id-to-fighter map; its iteration order is unspecified.
  static auto& players(ArenaEngine& e) { return e.players; }
  // Null when the id has not joined.
  static fighter* findPlayer(ArenaEngine& e, std::string_view id) {
    return e.findPlayerLocked(id);
  }
  // The joined player; a missing one is a broken fixture and aborts.
  static fighter& player(ArenaEngine& e, std::string_view id) {
    fighter* f = e.findPlayerLocked(id);
    if (f == nullptr) {
      std::fprintf(stderr, "no player %.*s\n", static_cast<int>(id.size()), id.data());
      std::abort();
    }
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
  static std::string& winnerName(ArenaEngine& e) { return e.winnerName; }
  static std::string& winnerSpecie(ArenaEngine& e) { return e.winnerSpecie; }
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
  static vec2 moundPosition(ArenaEngine& e, std::size_t index) {
    return locked(e, [&] { return e.moundPositionLocked(e.mounds.at(index)); });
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

}  // namespace engine
