// The arena engine: the whole game behind one lock.
//
// Threading contract: every public (UpperCamelCase) operation takes `mu`
// for its whole run and never calls another public operation. Helpers whose
// names end in Locked (and emit, spawnBossLocked) expect `mu` held. The
// engine does no I/O, starts no threads and reads no clock: time arrives
// only through Step(dt), randomness only from its one generator, seeded
// with 42, so a run is reproducible for the same sequence of calls.
//
// Every real the engine publishes stays finite: inputs that are not finite
// numbers are normalised where they enter.
//
// The engine's records (fighter, projectile, ...) never leave it; Snapshot
// copies their values into the wire records of types/records.h.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/event_log.h"
#include "engine/random_source.h"
#include "types/game_words.h"
#include "types/records.h"

namespace engine {

// Arena geometry shared by every step.
inline constexpr double arenaWidth = 1280;
inline constexpr double arenaHeight = 720;
inline constexpr double arenaCenterX = 640;
inline constexpr double arenaCenterY = 360;
// The wall lines fighters bounce off; mounds are kept inside them too.
inline constexpr double wallLeft = 46, wallRight = 1234, wallTop = 46, wallBottom = 674;

// What a join keeps: longer names are cut, longer ids and species keys are
// refused, so a single join cannot bloat every snapshot and event text.
inline constexpr std::size_t maxNameCodePoints = 32;
inline constexpr std::size_t maxKeyBytes = 64;
// A join of a new id beyond this many players does nothing.
inline constexpr std::size_t maxPlayers = 256;
// The boss's id: projectile ownership compares ids, so no player may use it.
inline constexpr std::string_view bossID = "boss_1";

struct vec2 {
  double x = 0;
  double y = 0;
};

// Distance between two arena points. Positions inside the engine are
// bounded, so the plain root is safe and much cheaper than std::hypot.
inline double distance(double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}

// One joined player's creature.
struct fighter {
  std::string id;
  std::string name;
  std::string specie;   // lower case
  std::string element;  // one of the ten element names
  double x = 0, y = 0;
  double vx = 0, vy = 0;
  double facingX = 1, facingY = 0;  // unit vector
  double inputX = 0, inputY = 0;    // length at most 1
  int64_t hp = 100, maxHP = 100;
  int64_t hearts = 3, maxHearts = 3;
  int64_t rage = 0;  // 0..100
  std::string state{types::fighterState::idle};  // "idle", "active", "respawning" or "ko"
  double shieldTimer = 0;
  double slowTimer = 0;
  double burnTimer = 0;
  double burnTickTimer = 0;
  double stunTimer = 0;
  double attackCD = 0;
  double hitFlashTimer = 0;
  double respawnTimer = 0;
  double wallCD = 0;
  double digCD = 0;
  double idleCombatSec = 0;
  bool magnetPulled = false;
  int64_t kills = 0;
  int64_t damageDealt = 0;
  std::string lastHitBy;
  int64_t colorIndex = 0;  // 0..7, also the respawn slot
};

// A fighter that is "ko" or "respawning" cannot act, be aimed at or be hit.
inline bool inPlay(const fighter& f) {
  return f.state != types::fighterState::ko && f.state != types::fighterState::respawning;
}

// One shot in flight.
struct projectile {
  std::string id;  // "p%d", "u%d" or "bp%d"
  std::string ownerID;
  std::string element;
  double x = 0, y = 0;
  double vx = 0, vy = 0;  // constant for the whole life
  double radius = 0;
  int64_t damage = 0;
  double knockback = 0;
  double life = 0;  // seconds left
  bool isUltimate = false;
};

// An item lying in the arena.
struct pickup {
  std::string id;    // "pk%d"
  std::string kind;  // "berry", "rage_orb" or "shield_star"
  double x = 0, y = 0;
  double life = 0;  // seconds left
};

// One of the three dirt mounds beside the house; positioned relative to it.
struct dirtMound {
  std::string id;  // "m1".."m3"
  double offsetX = 0, offsetY = 0;
  std::string kind;  // "brown", "green" or "red"
  double diggingTimer = 0;
  double respawnTimer = 0;  // empty (not diggable) while > 0
};

// The boss's house.
struct houseState {
  double x = 0, y = 0;  // centre
  bool sleeping = true;  // exactly while the mode is "pvp"
  double shakeTimer = 0;
};

// The mega boss and its pet.
struct bossFighter {
  std::string id;
  std::string name;
  std::string specie;
  std::string element;
  double x = 0, y = 0;
  double vx = 0, vy = 0;
  double z = 0, vz = 0;  // hop height and vertical speed; z >= 0 after a tick
  double facingX = 1, facingY = 0;
  int64_t hp = 0, maxHP = 0;
  double hitFlashTimer = 0;
  double aiTimer = 0;
  double clickCD = 0;
  double patrolTimer = 0;
  double patrolX = 0, patrolY = 0;
  bool returning = false;
  double mushroomTimer = 0;
  double flowerTimer = 0;
  double medicineCD = 0;
  std::string aiState;  // "fight", "patrol", "protect_pet", "go_dig" or "digging"
  double digTimer = 0;
  std::string digTarget;  // "medicine", "flower", "mushroom" or empty
  bool petActive = false;
  std::string petSpecie;
  double petX = 0, petY = 0;
  std::string actionText;
  double actionTimer = 0;
};

// Shot parameters of a normal attack, by the shooter's element.
struct attackProfile {
  double speed = 0;
  double radius = 0;
  int64_t damage = 0;
  double knockback = 0;
};
attackProfile attackProfileFor(std::string_view element);
inline constexpr attackProfile ultimateProfile{620, 34, 38, 340};
inline constexpr double attackLife = 1.3;
inline constexpr double ultimateLife = 1.6;

// The ten elements a creature can have.
using types::elementNames;

// Species key to the species it evolves into; a species not listed cannot
// evolve (a red mound gives it full fury instead).
extern const std::unordered_map<std::string_view, std::string_view> evolveMap;

// The first `maxCodePoints` characters of a UTF-8 text, never cut inside
// a sequence; a byte that starts no valid sequence counts as one character.
std::string_view firstCodePoints(std::string_view text, std::size_t maxCodePoints);

// Trims white space and lower-cases; anything but the ten element names
// becomes "electric".
std::string normalizeElement(std::string_view el);
// A slot on the spawn ellipse around the centre (at least six slots).
vec2 spawnPosition(int64_t idx, int64_t total);

// Hash for string keys that also accepts string_view, so lookups by a
// caller's id need no temporary string.
struct stringKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

class ArenaEngine {
 public:
  explicit ArenaEngine(std::string_view hostName);  // NewArenaEngine
  ArenaEngine(const ArenaEngine&) = delete;
  ArenaEngine& operator=(const ArenaEngine&) = delete;

  // Restarts the match under the given mode; returns the mode now in
  // force: "pvp" or "boss".
  std::string SetMode(std::string_view mode);
  std::string GetMode();
  // Advances the game by dt seconds (at most 0.1 per call).
  void Step(double dt);

  void JoinPlayer(std::string_view id, std::string_view name, std::string_view specie,
                  std::string_view element);
  void LeavePlayer(std::string_view id);
  void SetMoveInput(std::string_view id, double dx, double dy);

  // True when a shot was fired or a mound dug.
  bool TriggerAttack(std::string_view id);
  // True when the ultimate was fired.
  bool TriggerUltimate(std::string_view id);

  void MoveMound(std::string_view id, double x, double y);
  void MoveHouse(double x, double y);
  // True when the click woke the boss or the boss took it.
  bool TriggerHouseClick();
  // True when the boss took the click.
  bool TriggerBossClick();

  types::ArenaSnapshot Snapshot();

 private:
  friend struct EngineTestAccess;  // tests set up fixtures through it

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
  std::vector<std::string> playerOrder;  // join order
  std::vector<projectile> projectiles;   // oldest first
  std::vector<pickup> pickups;           // oldest first
  eventLog events;                       // oldest first, at most 40
  int64_t nextEventID = 0;
  int64_t nextProjID = 0;
  int64_t nextPickupID = 0;
  std::string phase{types::phase::warmUp};
  double phaseTimer = 0;
  double pickupTimer = 0;
  double screenShake = 0;
  std::string winnerID, winnerName, winnerSpecie;
  int64_t matchNumber = 0;
  randomSource rng{42};
  // Fighters in join order, rebuilt each tick for the separation pass;
  // kept as a field so the tick does not allocate.
  std::vector<fighter*> joinOrderScratch;
};

}  // namespace engine
