// EngineTestAccess opens the engine's state so a test or benchmark can
// arrange a fixture (positions, timers, a wounded boss) and then drive the
// engine through its public operations; what a test only reads and the
// snapshot shows, it reads from the snapshot. This is the one place outside
// the engine that includes its private headers. Tests are single-threaded,
// so the field accessors hand out plain references without locking; the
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
#include "engine/arena_records.h"
#include "engine/engine_state.h"
#include "engine/random_source.h"

namespace engine {

struct EngineTestAccess {
  // The state the engine holds.
  static engineState& inside(ArenaEngine& e) { return *e.state; }

  // Runs fn with the engine's lock held.
  template <class Fn>
  static decltype(auto) locked(ArenaEngine& e, Fn&& fn) {
    std::lock_guard lock(inside(e).mu);
    return fn();
  }

  // ---- fields ----
  static std::string& mode(ArenaEngine& e) { return inside(e).mode; }
  static houseState& house(ArenaEngine& e) { return inside(e).house; }
  static std::vector<dirtMound>& mounds(ArenaEngine& e) { return inside(e).mounds; }
  static dirtMound& mound(ArenaEngine& e, std::size_t index) { return inside(e).mounds.at(index); }
  static std::optional<bossFighter>& boss(ArenaEngine& e) { return inside(e).boss; }
  // The ids in join order.
  static std::vector<std::string> playerOrder(ArenaEngine& e) {
    std::vector<std::string> ids;
    for (const fighter* f : inside(e).playerOrder) ids.push_back(f->id);
    return ids;
  }
  static std::size_t playerCount(ArenaEngine& e) { return inside(e).players.size(); }
  // The id-to-fighter map; its iteration order is unspecified.
  static auto& players(ArenaEngine& e) { return inside(e).players; }
  // Null when the id has not joined.
  static fighter* findPlayer(ArenaEngine& e, std::string_view id) {
    return inside(e).findPlayerLocked(id);
  }
  // The joined player; a missing one is a broken fixture and aborts.
  static fighter& player(ArenaEngine& e, std::string_view id) {
    fighter* f = inside(e).findPlayerLocked(id);
    if (f == nullptr) {
      std::fprintf(stderr, "no player %.*s\n", static_cast<int>(id.size()), id.data());
      std::abort();
    }
    return *f;
  }
  static std::vector<projectile>& projectiles(ArenaEngine& e) { return inside(e).projectiles; }
  static std::vector<pickup>& pickups(ArenaEngine& e) { return inside(e).pickups; }
  static int64_t& nextProjID(ArenaEngine& e) { return inside(e).nextProjID; }
  static std::string& phase(ArenaEngine& e) { return inside(e).phase; }
  static double& phaseTimer(ArenaEngine& e) { return inside(e).phaseTimer; }
  static double& pickupTimer(ArenaEngine& e) { return inside(e).pickupTimer; }
  static double& screenShake(ArenaEngine& e) { return inside(e).screenShake; }
  static randomSource& rng(ArenaEngine& e) { return inside(e).rng; }

  // ---- Locked operations, run under the lock ----
  static void startCountdown(ArenaEngine& e) {
    locked(e, [&] { inside(e).startCountdownLocked(); });
  }
  static void spawnBoss(ArenaEngine& e) {
    locked(e, [&] { inside(e).spawnBossLocked(); });
  }
  static void emit(ArenaEngine& e, std::string_view kind, std::string_view text,
                   std::string_view element, double x, double y, int64_t value) {
    locked(e, [&] { inside(e).emit(kind, text, element, x, y, value); });
  }
  static void stepFighters(ArenaEngine& e, double dt) {
    locked(e, [&] { inside(e).stepFightersLocked(dt); });
  }
  static vec2 aimAssist(ArenaEngine& e, std::string_view id, double maxDist, double maxAngleDeg) {
    return locked(e,
                  [&] { return inside(e).aimAssistLocked(player(e, id), maxDist, maxAngleDeg); });
  }
  static void stepProjectiles(ArenaEngine& e, double dt) {
    locked(e, [&] { inside(e).stepProjectilesLocked(dt); });
  }
  static void applyDamage(ArenaEngine& e, std::string_view targetID, std::string_view attackerID,
                          std::string_view element, int64_t dmg, double kx, double ky, bool isUlt) {
    locked(e, [&] {
      inside(e).applyDamageLocked(player(e, targetID), attackerID, element, dmg, kx, ky, isUlt);
    });
  }
  static vec2 moundPosition(ArenaEngine& e, std::size_t index) {
    return locked(e, [&] { return inside(e).moundPositionLocked(inside(e).mounds.at(index)); });
  }
  static void spawnPickup(ArenaEngine& e) {
    locked(e, [&] { inside(e).spawnPickupLocked(); });
  }
  static void stepPickups(ArenaEngine& e, double dt) {
    locked(e, [&] { inside(e).stepPickupsLocked(dt); });
  }
  static void excavatePlayerLoot(ArenaEngine& e, std::string_view id, std::string_view kind,
                                 double mx, double my) {
    locked(e, [&] { inside(e).excavatePlayerLootLocked(player(e, id), kind, mx, my); });
  }
  static void stepBoss(ArenaEngine& e, double dt) {
    locked(e, [&] { inside(e).stepBossLocked(dt); });
  }
  static void executeRandomBossAction(ArenaEngine& e, std::string_view prefix) {
    locked(e, [&] { inside(e).executeRandomBossActionLocked(prefix); });
  }
  static void clickWakeUp(ArenaEngine& e) {
    locked(e, [&] { inside(e).clickWakeUpLocked(); });
  }
  static void thiefWakeUp(ArenaEngine& e) {
    locked(e, [&] { inside(e).thiefWakeUpLocked(); });
  }
  static void shotWakeUp(ArenaEngine& e) {
    locked(e, [&] { inside(e).shotWakeUpLocked(); });
  }
};

}  // namespace engine
