// The engine's own records (fighter, projectile, ...), the arena's geometry
// and the rules' fixed numbers. Private to the engine: only engine sources
// and the test access header include it. The records never leave the
// engine; Snapshot copies their values into the wire records of
// types/records.h.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "types/game_words.h"
#include "types/records.h"

namespace engine {

// Arena geometry shared by every step.
using types::arenaHeight;
using types::arenaWidth;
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
  std::string element;  // one of types::elementNames
  double x = 0, y = 0;
  double vx = 0, vy = 0;
  double facingX = 1, facingY = 0;  // unit vector
  double inputX = 0, inputY = 0;    // length at most 1
  int64_t hp = 100, maxHP = 100;
  int64_t hearts = 3, maxHearts = 3;
  int64_t rage = 0;                              // 0..maxRage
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
  // Seconds an away player (its phone gone) is kept before it leaves; 0
  // while the phone is here. An away player stands still as it was.
  double awayLeft = 0;
};

inline bool isAway(const fighter& f) { return f.awayLeft > 0; }

// The fury bar fills up to maxRage; a bar at rageForUltimate fires the
// ultimate.
inline constexpr int64_t maxRage = 100;
inline constexpr int64_t rageForUltimate = 100;
inline bool ultimateReady(const fighter& f) { return f.rage >= rageForUltimate; }

// A fighter that is "ko", "respawning" or away cannot act, be aimed at or
// be hit.
inline bool inPlay(const fighter& f) {
  return f.state != types::fighterState::ko && f.state != types::fighterState::respawning &&
         !isAway(f);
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
  // Whom a piercing shot has struck already: it strikes each only once,
  // however many ticks it takes to pass through.
  std::vector<std::string> struckIDs;
};

// True the first time `p` strikes `targetID`, and records the strike; a
// shot used up by its hit strikes once anyway.
inline bool firstStrike(projectile& p, std::string_view targetID) {
  if (!p.isUltimate) return true;
  for (const std::string& struck : p.struckIDs) {
    if (struck == targetID) return false;
  }
  p.struckIDs.emplace_back(targetID);
  return true;
}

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
  double x = 0, y = 0;   // centre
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

// Shot parameters: a normal attack's by the shooter's element, the
// ultimate's, and the boss's own shots.
using attackProfile = types::AttackProfile;
// The element's own profile; an unknown name gets that of "normal".
const attackProfile& attackProfileFor(std::string_view element);
inline constexpr attackProfile ultimateProfile{620, 34, 38, 340};
inline constexpr double attackLife = 1.3;
inline constexpr double ultimateLife = 1.6;

// Starts a shot `muzzle` ahead of (x, y) along the unit vector dir, flying
// along dir with the profile's speed, radius, damage and knockback.
inline void launchShot(projectile& p, double x, double y, vec2 dir, double muzzle,
                       const attackProfile& profile) {
  p.x = x + muzzle * dir.x;
  p.y = y + muzzle * dir.y;
  p.vx = profile.speed * dir.x;
  p.vy = profile.speed * dir.y;
  p.radius = profile.radius;
  p.damage = profile.damage;
  p.knockback = profile.knockback;
}

using types::elementNames;

// Species key to the species it evolves into; a species not listed cannot
// evolve (a red mound gives it full fury instead).
extern const std::unordered_map<std::string_view, std::string_view> evolveMap;

// The first `maxCodePoints` characters of a UTF-8 text, never cut inside
// a sequence; a byte that starts no valid sequence counts as one character.
std::string_view firstCodePoints(std::string_view text, std::size_t maxCodePoints);

// Trims white space and lower-cases; anything but an element's name
// becomes "electric".
std::string normalizeElement(std::string_view el);
// A slot on the spawn ellipse around the centre (at least six slots).
vec2 spawnPosition(int64_t idx, int64_t total);

}  // namespace engine
