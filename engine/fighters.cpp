// Fighters: joining, leaving, steering, the per-tick movement and respawn.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "engine/evolutions.h"
#include "engine/timers.h"
#include "engine/text_util.h"
#include "types/game_words.h"
#include "types/utf8.h"

namespace engine {

namespace {

constexpr double baseSpeed = 265;
// This is 0.65 of baseSpeed (265 × 0.65 = 172.25) written out as a number, so a change to
// baseSpeed does not carry over to it.
constexpr double slowedSpeed = 172.25;
constexpr double inputDeadZone = 0.05;
constexpr double xPreBlendKeep = 0.85;
constexpr double xPreBlendInput = 0.6;
constexpr double steerKeep = 0.25;
constexpr double friction = 0.86;
constexpr double pullRadius = 330;
constexpr double pullIdleSeconds = 4;
// An acceleration: moveFighterLocked multiplies it by dt, so a step of 0.1 s adds 63 to the speed
// toward the centre.
constexpr double pullStrength = 210 * 3;
constexpr double wallBounceKeep = 0.5;
constexpr double wallBounceKick = 90;
constexpr double wallCooldown = 0.45;
constexpr int64_t wallDamage = 8;
constexpr double burnTickSeconds = 0.5;
constexpr int64_t burnDamage = 3;
constexpr double respawnShieldSeconds = 2;
constexpr double joinFightShieldSeconds = 2.5;
constexpr double separationDistance = 54;
constexpr double samePointDistance = 0.01;
constexpr double samePointNudge = 12;

// Bounces a coordinate off the wall lines; returns true on a hit.
bool bounceOffWalls(double& pos, double& vel, double low, double high) {
  if (pos < low) {
    pos = low;
    // The absolute value makes the result point inward whichever way the fighter was moving. A
    // speed of 200 comes back as 0.5 × 200 + 90 = 190, and even a standstill leaves the wall at
    // 90.
    vel = wallBounceKeep * std::abs(vel) + wallBounceKick;
    return true;
  }
  if (pos > high) {
    pos = high;
    vel = -(wallBounceKeep * std::abs(vel) + wallBounceKick);
    return true;
  }
  return false;
}

}  // namespace

const std::unordered_map<std::string_view, std::string_view> evolveMap = [] {
  std::unordered_map<std::string_view, std::string_view> map;
  // The views point at the string literals of the constexpr table, so they stay valid for the
  // whole run. If a species were listed twice, emplace would keep the first entry.
  for (const auto& [from, into] : evolutions) map.emplace(from, into);
  return map;
}();

std::string_view firstCodePoints(std::string_view text, std::size_t maxCodePoints) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < maxCodePoints && at < text.size(); ++count) {
    // Moving at least one byte per round ends the loop even when the length comes back as 0. The
    // result is a view into text and must not outlive it.
    at += std::max<std::size_t>(1, types::ValidUtf8SequenceLength(text.substr(at)));
  }
  return text.substr(0, at);
}

std::string normalizeElement(std::string_view el) {
  std::string lowered = lowerCase(trimWhiteSpace(el));
  if (types::elementIndex(lowered)) return lowered;
  return std::string(types::element::electric);
}

vec2 spawnPosition(int64_t idx, int64_t total) {
  // With at least six slots, early joiners share one ring whatever the total: index 1 of 2 takes
  // slot 1 of 6, at 60 degrees, so 125 from the centre along x and about 147 along y.
  const int64_t slots = std::max<int64_t>(total, 6);
  // The remainder takes the sign of idx; adding slots brings a negative one into range, so -1 of 6
  // becomes slot 5.
  const int64_t slot = ((idx % slots) + slots) % slots;
  const double angle =
      static_cast<double>(slot) * 2 * std::numbers::pi / static_cast<double>(slots);
  return {arenaCenterX + 250 * std::cos(angle), arenaCenterY + 170 * std::sin(angle)};
}

bool ArenaEngine::JoinPlayer(std::string_view id, std::string_view name, std::string_view specie,
                             std::string_view element) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  // The id is trimmed only for the blank test and is stored as given, so ids that differ in outer
  // spaces are different players.
  if (trimWhiteSpace(id).empty() || id.size() > maxKeyBytes || id == bossID) return false;
  if (trimWhiteSpace(specie).size() > maxKeyBytes) return false;
  const std::string elementName = normalizeElement(element);
  const std::string_view displayName =
      trimWhiteSpace(name).empty() ? "Player" : firstCodePoints(name, maxNameCodePoints);
  const std::string specieKey =
      trimWhiteSpace(specie).empty() ? "boltail" : lowerCase(trimWhiteSpace(specie));

  // A known id takes over its fighter in place: name, species and element are replaced, while
  // position and fury stay, and so does health except in the warm-up case below.
  if (fighter* known = s.findPlayerLocked(id)) {
    // Back from away exactly as it was left.
    if (isAway(*known)) ++s.awayRevision;
    known->awayLeft = 0;
    known->name.assign(displayName);
    known->specie = specieKey;
    known->element = elementName;
    if (known->state == types::fighterState::ko && s.phase == types::phase::warmUp) {
      known->state = types::fighterState::idle;
      known->hp = known->maxHP;
      known->hearts = known->maxHearts;
    }
    return true;
  }
  // Tested after the known-player branch, so a returning player gets in even when the arena is
  // full.
  if (s.players.size() >= maxPlayers) return false;

  const auto index = static_cast<int64_t>(s.playerOrder.size());
  const vec2 at = spawnPosition(index, index + 1);
  fighter joined;
  joined.id.assign(id);
  joined.name.assign(displayName);
  joined.specie = specieKey;
  joined.element = elementName;
  joined.x = at.x;
  joined.y = at.y;
  if (s.phase == types::phase::fighting) {
    joined.state = types::fighterState::active;
    joined.shieldTimer = joinFightShieldSeconds;
  }
  joined.colorIndex = index % 8;
  // Map nodes keep their address when the table grows, so the pointers stored below stay good
  // until the player is erased. The index key is a view, so it is made from the map's own key and
  // not from the caller's id.
  auto& [key, added] = *s.players.emplace(joined.id, joined).first;
  s.playerOrder.push_back(&added);
  s.playerIndex.emplace(key, &added);
  // Reserving here keeps the push_back in separateFightersLocked from allocating during a tick.
  s.joinOrderScratch.reserve(s.playerOrder.size());

  std::string text(displayName);
  text += " joined!";
  s.emit(types::eventKind::spawn, text, elementName, at.x, at.y, 0);

  if (s.mode == types::mode::boss && !s.boss) s.spawnBossLocked();
  if (s.phase == types::phase::warmUp && s.players.size() >= s.startMinimumLocked()) {
    s.startCountdownLocked();
  }
  return true;
}

void ArenaEngine::LeavePlayer(std::string_view id) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  s.removePlayerLocked(id);
}

void engineState::removePlayerLocked(std::string_view id) {
  auto found = players.find(id);
  if (found == players.end()) return;
  if (isAway(found->second)) ++awayRevision;
  // The order matters: playerOrder points at the map node and playerIndex also views its key, so
  // both entries must go before players.erase frees the node.
  std::erase(playerOrder, &found->second);
  playerIndex.erase(found->first);
  players.erase(found);

  if (players.empty()) {
    phase = types::phase::warmUp;
    phaseTimer = 0;
    switchToPvpLocked();
    return;
  }
  // A match goes on with as many players as it needs to start.
  if (players.size() < startMinimumLocked() &&
      (phase == types::phase::countdown || phase == types::phase::fighting)) {
    phase = types::phase::warmUp;
    phaseTimer = 0;
  }
}

void ArenaEngine::SetMoveInput(std::string_view id, double dx, double dy) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  fighter* f = s.findPlayerLocked(id);
  if (f == nullptr) return;
  if (!std::isfinite(dx)) dx = 0;
  if (!std::isfinite(dy)) dy = 0;
  double mag = std::hypot(dx, dy);
  if (std::isinf(mag)) {
    // Two finite values near the largest double overflow the length; scaled
    // down they keep their direction, and the cap below brings them to 1.
    dx *= 0x1p-8;
    dy *= 0x1p-8;
    mag = std::hypot(dx, dy);
  }
  // A stick at rest clears the input but keeps the facing, so a stopped fighter still looks where
  // it last went. Past this test mag is above zero and safe to divide by.
  if (mag <= inputDeadZone) {
    f->inputX = 0;
    f->inputY = 0;
    return;
  }
  // Long inputs are cut to length 1 and short ones keep their strength: (3, 4) becomes (0.6, 0.8),
  // while (0.3, 0.4) stays. Facing is (0.6, 0.8) for both.
  const double scale = mag > 1 ? 1 / mag : 1;
  f->inputX = dx * scale;
  f->inputY = dy * scale;
  f->facingX = dx / mag;
  f->facingY = dy / mag;
  if (f->state == types::fighterState::idle) f->state = types::fighterState::active;
}

void engineState::stepFightersLocked(double dt) {
  // All fighters move before any are separated. Steps must not add or remove players, since that
  // could invalidate this walk over the map.
  for (auto& [id, f] : players) stepFighterLocked(f, dt);
  separateFightersLocked();
}

void engineState::stepFighterLocked(fighter& f, double dt) {
  // An away player is kept as its phone left it, timers and all.
  if (isAway(f)) return;
  countDown(f.attackCD, dt);
  countDown(f.hitFlashTimer, dt);
  countDown(f.shieldTimer, dt);
  countDown(f.slowTimer, dt);
  countDown(f.stunTimer, dt);
  countDown(f.wallCD, dt);
  countDown(f.digCD, dt);
  if (f.state == types::fighterState::ko) return;
  if (f.state == types::fighterState::respawning) {
    f.respawnTimer -= dt;
    if (f.respawnTimer <= 0) respawnFighterLocked(f);
    return;
  }
  // From here the fighter finishes its movement even if a burn tick
  // knocks it out on the way.
  if (f.burnTimer > 0) {
    f.burnTimer -= dt;
    f.burnTickTimer -= dt;
    if (f.burnTickTimer <= 0) {
      // Restarting at the full interval drops any overrun, so one step deals at most one burn
      // tick, however long dt is.
      f.burnTickTimer = burnTickSeconds;
      applyDamageLocked(f, "", types::element::fire, burnDamage, 0, 0, false);
    }
  }
  moveFighterLocked(f, dt);
}

void engineState::moveFighterLocked(fighter& f, double dt) {
  double speed = f.slowTimer > 0 ? slowedSpeed : baseSpeed;
  if (f.stunTimer > 0) speed = 0;

  // The x axis gets an extra blend of the input, so sideways steering is
  // snappier than vertical.
  f.vx = xPreBlendKeep * f.vx + xPreBlendInput * f.inputX * speed;
  if (f.inputX * f.inputX + f.inputY * f.inputY > inputDeadZone * inputDeadZone &&
      f.stunTimer <= 0) {
    f.vx = steerKeep * f.vx + f.inputX * speed;
    f.vy = steerKeep * f.vy + f.inputY * speed;
  } else {
    f.vx *= friction;
    f.vy *= friction;
  }
  f.idleCombatSec += dt;

  // Fighters that hang back at the edge without fighting are drawn back in.
  f.magnetPulled = false;
  const double fromCentre = distance(f.x, f.y, arenaCenterX, arenaCenterY);
  if (phase == types::phase::fighting && fromCentre > pullRadius &&
      f.idleCombatSec >= pullIdleSeconds) {
    f.magnetPulled = true;
    f.vx += (arenaCenterX - f.x) / fromCentre * pullStrength * dt;
    f.vy += (arenaCenterY - f.y) / fromCentre * pullStrength * dt;
  }

  f.x += f.vx * dt;
  f.y += f.vy * dt;
  // Both axes are bounced before the test below; calls placed inside its || would skip y after a
  // hit on x, leaving a fighter in a corner outside the wall.
  const bool hitX = bounceOffWalls(f.x, f.vx, wallLeft, wallRight);
  const bool hitY = bounceOffWalls(f.y, f.vy, wallTop, wallBottom);
  // A burn tick earlier in this step may have knocked the fighter out; out
  // of play it bounces but takes no wall hit, or it would lose a second
  // heart on one tick.
  if ((hitX || hitY) && phase == types::phase::fighting && f.wallCD <= 0 && inPlay(f)) {
    f.wallCD = wallCooldown;
    emit(types::eventKind::wallHit, "WALL!", types::element::fire, f.x, f.y, wallDamage);
    applyDamageLocked(f, "", types::element::fire, wallDamage, 0, 0, false);
  }
}

void engineState::respawnFighterLocked(fighter& f) {
  f.state = types::fighterState::active;
  // Hit points are refilled but hearts are not, unlike the warm-up revival in JoinPlayer.
  f.hp = f.maxHP;
  f.shieldTimer = respawnShieldSeconds;
  const auto total = std::max<int64_t>(static_cast<int64_t>(players.size()), 2);
  // colorIndex can exceed the player count once others have left; spawnPosition wraps it, so 7
  // with two players gives slot 1 of 6.
  const vec2 at = spawnPosition(f.colorIndex, total);
  f.x = at.x;
  f.y = at.y;
  f.vx = 0;
  f.vy = 0;
  std::string text = f.name;
  text += " back!";
  emit(types::eventKind::spawn, text, f.element, f.x, f.y, 0);
}

void engineState::separateFightersLocked() {
  joinOrderScratch.clear();
  for (fighter* f : playerOrder) {
    if (inPlay(*f)) joinOrderScratch.push_back(f);
  }
  // Each pair sees the positions left by the pairs before it.
  for (std::size_t first = 0; first < joinOrderScratch.size(); ++first) {
    fighter& a = *joinOrderScratch[first];
    for (std::size_t second = first + 1; second < joinOrderScratch.size(); ++second) {
      fighter& b = *joinOrderScratch[second];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      // Most pairs are far apart: rule them out before taking a root.
      const double squared = dx * dx + dy * dy;
      if (squared >= separationDistance * separationDistance) continue;
      const double d = std::sqrt(squared);
      // Too close for a reliable direction, so the pair is split along x, which also avoids
      // dividing by zero.
      if (d <= samePointDistance) {
        a.x -= samePointNudge;
        b.x += samePointNudge;
      } else {
        // Each takes half the missing distance: at 30 apart both move 12 and end 54 apart. A later
        // pair may push one of them close again, which the next tick works on.
        const double push = (separationDistance - d) * 0.5;
        const double nx = dx / d;
        const double ny = dy / d;
        a.x -= nx * push;
        a.y -= ny * push;
        b.x += nx * push;
        b.y += ny * push;
      }
    }
  }
}

}  // namespace engine
