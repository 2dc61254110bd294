// The engine's inside: every field of the game and the helpers that change
// them, behind the one lock. Private to the engine: only engine sources and
// the test access header include it. ArenaEngine holds one, and each of its
// operations works on it through a reference (`engineState& s = *state`).
//
// Threading contract: each ArenaEngine operation takes `mu` for its whole
// run and never calls another one. Helpers whose names end in Locked (and
// emit, spawnBossLocked) expect `mu` held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/arena_records.h"
#include "engine/event_log.h"
#include "engine/random_source.h"
#include "types/records.h"

namespace engine {

// Hash for string keys that also accepts string_view, so lookups by a
// caller's id need no temporary string.
struct stringKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct engineState {
  explicit engineState(std::string_view hostName);
  engineState(const engineState&) = delete;
  engineState& operator=(const engineState&) = delete;

  using playerMap = std::unordered_map<std::string, fighter, stringKeyHash, std::equal_to<>>;

  // ---- match phases (arena_engine.cpp) ----
  void startCountdownLocked();
  void checkMatchEndLocked();
  void finishMatchLocked(const fighter* winner);
  // Timers that run in every phase: screen shake, house shake, mounds.
  void stepSharedTimersLocked(double dt);
  // Returns true when the tick goes on to the sub-steps.
  bool stepPhaseLocked(double dt);
  void endScreenOverLocked();
  void beginFightLocked();
  void switchToPvpLocked();  // mode "pvp", boss removed, house asleep
  void spawnBossLocked();
  void emit(std::string_view kind, std::string_view text, std::string_view element, double x,
            double y, int64_t value);
  // Appends a projectile with the next "<prefix><n>" id for the caller to fill.
  projectile& addProjectileLocked(std::string_view idPrefix);
  fighter* findPlayerLocked(std::string_view id);
  // House position plus offset, kept inside the walls so that a house near
  // a corner never pushes a mound out of reach.
  vec2 moundPositionLocked(const dirtMound& m) const;
  // The mound an attack by f would dig right now (first in list order, full,
  // within reach, f's digCD run out), or none.
  dirtMound* diggableMoundLocked(const fighter& f);
  std::size_t startMinimumLocked() const;  // players needed for a match
  // Counts down away players' time; those whose time is over leave.
  void stepAwayLocked(double dt);
  // Takes the player out of the arena; the match falls back to warm-up
  // when too few are left for it.
  void removePlayerLocked(std::string_view id);
  // The rule that made `leader` first when a pvp fight's time ran out.
  std::string_view timeOutRuleLocked(const fighter& leader) const;

  // ---- fighters (fighters.cpp) ----
  void stepFightersLocked(double dt);
  void stepFighterLocked(fighter& f, double dt);
  void respawnFighterLocked(fighter& f);
  void moveFighterLocked(fighter& f, double dt);
  void separateFightersLocked();

  // ---- attacks, projectiles, damage (combat.cpp) ----
  vec2 aimAssistLocked(const fighter& f, double maxDist, double maxAngleDeg);
  // A shot of f's element starting `muzzle` ahead of it along dir.
  void fireShotLocked(const fighter& f, std::string_view idPrefix, vec2 dir, double muzzle,
                      const attackProfile& profile, double life, bool isUltimate);
  void stepProjectilesLocked(double dt);
  // Returns true when the projectile hit something and is used up unless
  // it is an ultimate.
  bool resolveProjectileHitLocked(projectile& p);
  void hitBossLocked(const projectile& p);
  // Rage, healing and idle reset for the owner of a projectile that hit.
  void creditShotOwnerLocked(const projectile& p);
  void applyDamageLocked(fighter& target, std::string_view attackerID, std::string_view element,
                         int64_t dmg, double kx, double ky, bool isUlt);

  // ---- pickups and mounds (pickups.cpp) ----
  void spawnPickupLocked();
  void stepPickupsLocked(double dt);
  void collectPickupLocked(fighter& f, const pickup& p);
  // The dig an attack turns into at a full mound; may wake the boss.
  void digMoundLocked(fighter& f, dirtMound& m);
  void excavatePlayerLootLocked(fighter& f, std::string_view kind, double mx, double my);

  // ---- boss, pet, house (boss.cpp) ----
  void stepBossLocked(double dt);
  void stepBossTimersLocked(double dt);
  void stepBossPetLocked(double dt);
  void stepBossHopLocked(double dt);
  void stepBossPatrolLocked(double dt);
  void stepBossDigTripLocked(double dt);  // "protect_pet" and "go_dig"
  void stepBossDiggingLocked(double dt);
  void stepBossFightLocked(double dt);
  void applyBossPowerUpLocked();
  void executeRandomBossActionLocked(std::string_view prefix);
  // The boss's side of a click; true when accepted.
  bool bossTakesClickLocked();
  // The start every wake-up shares: house awake and shaking, mode "boss",
  // a fresh boss placed up-left of the house in mid-jump.
  bossFighter& wakeBossLocked(double houseShake, double awayX, double awayY, double jump);
  void clickWakeUpLocked();
  void thiefWakeUpLocked();
  void shotWakeUpLocked();

  // ---- snapshot (snapshot.cpp) ----
  types::PlayerView playerViewLocked(const fighter& f);
  types::BossView bossViewLocked() const;

  std::mutex mu;  // guards every field below
  std::string hostName;
  std::string mode{types::mode::pvp};
  houseState house;
  std::vector<dirtMound> mounds;  // always the three of the constructor
  std::optional<bossFighter> boss;
  playerMap players;
  // Join order; the map's nodes never move, so these stay valid until the
  // player leaves. Walking it needs no lookup by id.
  std::vector<fighter*> playerOrder;
  // The same players by id, for lookups: small nodes that a tick never
  // writes, unlike the fighters themselves, so that a phone's input on
  // another thread finds its player without missing the cache at each step.
  std::unordered_map<std::string_view, fighter*, stringKeyHash, std::equal_to<>> playerIndex;
  std::vector<projectile> projectiles;  // oldest first
  std::vector<pickup> pickups;          // oldest first
  eventLog events;                      // oldest first, at most 40
  int64_t nextEventID = 0;
  int64_t nextProjID = 0;
  int64_t nextPickupID = 0;
  std::string phase{types::phase::warmUp};
  double phaseTimer = 0;
  double pickupTimer = 0;
  double screenShake = 0;
  std::string winnerID, winnerName, winnerSpecie;
  int64_t matchNumber = 0;
  double awaySeconds = 15;
  bool surpriseGuardian = true;
  double matchSeconds = 90;
  std::string matchReason;
  std::uint64_t awayRevision = 0;
  std::vector<std::string> awayTimedOut;  // since the host last took them
  randomSource rng{42};
  // Fighters in join order, rebuilt each tick for the separation pass;
  // kept as a field so the tick does not allocate.
  std::vector<fighter*> joinOrderScratch;
};

}  // namespace engine
