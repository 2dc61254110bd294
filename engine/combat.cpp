// Attacks, ultimates, projectiles and damage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "engine/fury.h"
#include "engine/keep_in_place.h"
#include "engine/text_util.h"
#include "types/game_words.h"

namespace engine {

namespace {

// Turns button presses into shots and shots into harm. TriggerAttack and TriggerUltimate take the
// lock, refuse players who cannot act, aim and add a projectile; later ticks move it and look for
// a hit, trying the sleeping house first, then a living boss, then the fighters. Fighter damage
// goes through applyDamageLocked, which the boss's slam uses as well, while hits on the boss have
// their own path. Shooters are looked up by id at the moment of the hit, because they may have
// left since firing.
constexpr double attackCooldown = 0.35;
constexpr double attackMuzzle = 38;
constexpr double attackAimDistance = 480;
constexpr double attackAimConeDeg = 35;
// Measured to each side of the facing direction, so the whole cone is 70 degrees wide.
constexpr double ultimateMuzzle = 44;
constexpr double ultimateAimDistance = 650;
constexpr double ultimateAimConeDeg = 50;
constexpr double ultimateShake = 0.35;
constexpr int64_t grassHeal = 4;
// Added to the normal aiming distance, so an attack is steered at the boss from up to 480 + 120 =
// 600 units.
constexpr double bossAimExtraReach = 120;
constexpr double houseHitReach = 52;
constexpr double bossHitReach = 34;
constexpr double giantBossHitReach = 54;
constexpr double giantDamageFactor = 0.65;
constexpr double fighterHitReach = 30;
constexpr double bossHitFlash = 0.16;
constexpr double hitFlashSeconds = 0.18;
constexpr double practiceFlashSeconds = 0.15;
constexpr double respawnSeconds = 2.5;
constexpr double statusSeconds = 1.5;
constexpr double stunSeconds = 0.2;

// "-<n>", or "-<n>!!" for an ultimate, written into the caller's buffer so
// a hit formats its text without allocating.
std::string_view damageText(char (&buffer)[32], int64_t dmg, bool isUlt) {
  // The returned view points into the buffer, so the caller must keep it alive. Two bytes are held
  // back for the "!!", and the rest holds any int64_t: 34 from an ultimate gives "-34!!".
  buffer[0] = '-';
  char* end = std::to_chars(buffer + 1, buffer + sizeof buffer - 2, dmg).ptr;
  if (isUlt) {
    *end++ = '!';
    *end++ = '!';
  }
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

// Burn, slow and stun follow the shot's element, whoever fired it.
void applyElementStatus(fighter& target, std::string_view element) {
  // A further hit restarts the timer instead of adding to it. Elements not named here leave no
  // status.
  if (element == types::element::fire) {
    target.burnTimer = statusSeconds;
  } else if (element == types::element::ice) {
    target.slowTimer = statusSeconds;
  } else if (element == types::element::electric) {
    target.stunTimer = stunSeconds;
  }
}

// Warm-up is deliberately not blocked: applyDamageLocked turns its hits on fighters into practice.
bool attacksBlockedByPhase(std::string_view phase) {
  return phase == types::phase::countdown || phase == types::phase::ended;
}

}  // namespace

const attackProfile& attackProfileFor(std::string_view element) {
  return types::elementEntry(element, types::element::normal).attack;
}

bool ArenaEngine::TriggerAttack(std::string_view id) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  fighter* f = s.findPlayerLocked(id);
  if (f == nullptr || !inPlay(*f) || f->stunTimer > 0 || f->attackCD > 0) return false;
  if (attacksBlockedByPhase(s.phase)) return false;
  if (f->state == types::fighterState::idle) f->state = types::fighterState::active;
  // Set before the dig check, so digging costs the same cooldown as shooting. The refusals above
  // come first and cost nothing.
  f->attackCD = attackCooldown;
  f->idleCombatSec = 0;

  // Next to a full mound the button digs instead of shooting.
  if (dirtMound* m = s.diggableMoundLocked(*f)) {
    s.digMoundLocked(*f, *m);
    return true;
  }

  const vec2 dir = s.aimAssistLocked(*f, attackAimDistance, attackAimConeDeg);
  s.fireShotLocked(*f, "p", dir, attackMuzzle, attackProfileFor(f->element), attackLife, false);
  return true;
}

bool ArenaEngine::TriggerUltimate(std::string_view id) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  fighter* f = s.findPlayerLocked(id);
  // Neither stun nor the attack cooldown holds back a full fury bar.
  if (f == nullptr || !inPlay(*f) || !ultimateReady(*f)) return false;
  if (attacksBlockedByPhase(s.phase)) return false;
  // The fury changes on firing, whether or not the shot ever hits.
  changeFury(*f, furySource::ultimateFired);
  f->idleCombatSec = 0;
  s.screenShake = ultimateShake;

  const vec2 dir = s.aimAssistLocked(*f, ultimateAimDistance, ultimateAimConeDeg);
  s.fireShotLocked(*f, "u", dir, ultimateMuzzle, ultimateProfile, ultimateLife, true);

  std::string text = f->name;
  text += " ULTRA!";
  s.emit(types::eventKind::ultimate, text, f->element, f->x, f->y - 30, ultimateProfile.damage);
  return true;
}

void engineState::fireShotLocked(const fighter& f, std::string_view idPrefix, vec2 dir,
                                 double muzzle, const attackProfile& profile, double life,
                                 bool isUltimate) {
  projectile& p = addProjectileLocked(idPrefix);
  // The shot keeps its own copies of the id and element, so it can fly on after its owner has
  // left.
  p.ownerID = f.id;
  p.element = f.element;
  launchShot(p, f.x, f.y, dir, muzzle, profile);
  p.life = life;
  p.isUltimate = isUltimate;
}

vec2 engineState::aimAssistLocked(const fighter& f, double maxDist, double maxAngleDeg) {
  vec2 facing{f.facingX, f.facingY};
  if (std::hypot(facing.x, facing.y) < 0.01) facing = {1, 0};
  // Comparing cosines avoids an arccosine per candidate; it needs both vectors to be of unit
  // length. For 35 degrees the limit is about 0.819: a target 30 degrees off scores 0.866 and
  // passes, one 40 degrees off scores 0.766 and does not.
  const double cosLimit = std::cos(std::numbers::pi * maxAngleDeg / 180);

  // A living boss is the only target: players fight it together.
  if (mode == types::mode::boss && boss && boss->hp > 0) {
    // The cone is not applied to the boss: in range, the shot turns to it even from behind; out of
    // range, it flies straight ahead.
    const double d = distance(f.x, f.y, boss->x, boss->y);
    if (d > 1 && d <= maxDist + bossAimExtraReach) {
      return {(boss->x - f.x) / d, (boss->y - f.y) / d};
    }
    return facing;
  }

  double bestDist = maxDist;
  vec2 best = facing;
  for (const auto& [candidateID, candidate] : players) {
    if (&candidate == &f || !inPlay(candidate)) continue;
    const double d = distance(f.x, f.y, candidate.x, candidate.y);
    // bestDist shrinks with each match, so only targets at least as near are still considered.
    // Below 1 unit the direction is not reliable.
    if (d < 1 || d > bestDist) continue;
    const vec2 toward{(candidate.x - f.x) / d, (candidate.y - f.y) / d};
    if (facing.x * toward.x + facing.y * toward.y >= cosLimit) {
      bestDist = d;
      best = toward;
    }
  }
  return best;
}

void engineState::stepProjectilesLocked(double dt) {
  // Nothing below adds projectiles.
  stepAndKeep(projectiles, [&](projectile& p) {
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.life -= dt;
    // Tested after the move and before the hit, so a shot that expires or leaves the arena this
    // tick strikes nothing.
    if (p.life <= 0 || p.x < 0 || p.x > arenaWidth || p.y < 0 || p.y > arenaHeight) return false;
    const bool hit = resolveProjectileHitLocked(p);
    // Ultimates pierce: they are never used up by a hit.
    return !hit || p.isUltimate;
  });
}

bool engineState::resolveProjectileHitLocked(projectile& p) {
  // A player's shot at the sleeping house wakes the boss, unless the
  // grown-up turned that surprise off; boss shots never do.
  if (surpriseGuardian && mode == types::mode::pvp && house.sleeping && p.ownerID != bossID) {
    if (distance(p.x, p.y, house.x, house.y) <= p.radius + houseHitReach) {
      // Waking the boss changes the mode, so a later shot in the same tick skips this branch and
      // can already hit the boss.
      shotWakeUpLocked();
      return true;
    }
  }

  // While a boss lives, players' shots can only hit the boss, so players
  // cannot hurt each other.
  if (mode == types::mode::boss && boss && boss->hp > 0 && p.ownerID != boss->id) {
    const double reach = p.radius + (boss->mushroomTimer > 0 ? giantBossHitReach : bossHitReach);
    // The distance must be tested first: firstStrike records the target, and asking it early would
    // mark an ultimate as spent on a boss it has not reached.
    if (distance(p.x, p.y, boss->x, boss->y) > reach || !firstStrike(p, boss->id)) return false;
    hitBossLocked(p);
    return true;
  }

  // Reached by boss shots, and by players' shots while no boss is alive. The loop stops at its
  // first new victim, so an ultimate overlapping two fighters strikes one this tick and the other
  // on the next, if still in reach.
  for (auto& [targetID, target] : players) {
    if (targetID == p.ownerID || !inPlay(target)) continue;
    if (distance(p.x, p.y, target.x, target.y) > p.radius + fighterHitReach) continue;
    if (!firstStrike(p, targetID)) continue;
    const double speed = std::hypot(p.vx, p.vy);
    double kx = 0;
    double ky = 0;
    if (speed > 1) {
      // Pushes along the flight path, not away from the shot's centre: velocity 300, 400 with
      // knockback 100 gives 60, 80.
      kx = p.vx / speed * p.knockback;
      ky = p.vy / speed * p.knockback;
    }
    applyDamageLocked(target, p.ownerID, p.element, p.damage, kx, ky, p.isUltimate);
    creditShotOwnerLocked(p);
    applyElementStatus(target, p.element);
    return true;
  }
  return false;
}

void engineState::hitBossLocked(const projectile& p) {
  bossFighter& b = *boss;
  int64_t dmg = p.damage;
  if (b.mushroomTimer > 0) {
    // The cast drops the fraction, so 20 becomes 13, and 1 would become 0 without the minimum of
    // 1.
    dmg = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(dmg) * giantDamageFactor));
  }
  b.hp = std::max<int64_t>(0, b.hp - dmg);
  b.hitFlashTimer = bossHitFlash;
  if (b.petActive) {
    // A hit while the pet is out breaks off the patrol. It repeats on each hit until the trip to
    // the house puts the pet away.
    b.aiState = types::bossState::protectPet;
    b.actionText = "PROTECT PET!";
    b.actionTimer = 2;
  }
  char buffer[32];
  emit(types::eventKind::damage, damageText(buffer, dmg, false), p.element, b.x, b.y - 40, dmg);
  creditShotOwnerLocked(p);
  // The credit counts the shot's full strength, before the mushroom's cut.
  if (fighter* owner = findPlayerLocked(p.ownerID)) owner->damageDealt += p.damage;
}

void engineState::creditShotOwnerLocked(const projectile& p) {
  // Boss shots find nobody here either, since no player may have the boss's id.
  fighter* owner = findPlayerLocked(p.ownerID);
  if (owner == nullptr) return;  // left the game: the hit stands, nobody is credited
  owner->idleCombatSec = 0;
  // An ultimate's own hits earn no fury here, so they cannot help pay for the next one.
  if (!p.isUltimate) changeFury(*owner, furySource::landedShot);
  if (p.element == types::element::grass) owner->hp = std::min(owner->maxHP, owner->hp + grassHeal);
}

// Shown callers pass only fighters in play; one already down would lose another heart. The shield
// is tested before the warm-up, so a shielded fighter is not even pushed.
void engineState::applyDamageLocked(fighter& target, std::string_view attackerID,
                                    std::string_view element, int64_t dmg, double kx, double ky,
                                    bool isUlt) {
  if (target.shieldTimer > 0) {
    emit(types::eventKind::damage, "SHIELD!", element, target.x, target.y - 24, 0);
    return;
  }
  // Warm-up hits push and flash but cost nothing.
  if (phase == types::phase::warmUp) {
    target.vx += kx;
    target.vy += ky;
    target.hitFlashTimer = practiceFlashSeconds;
    emit(types::eventKind::damage, "PRACTICE", element, target.x, target.y - 24, 0);
    return;
  }

  target.hp -= dmg;
  target.vx += kx;
  target.vy += ky;
  target.hitFlashTimer = hitFlashSeconds;
  target.idleCombatSec = 0;
  changeFury(target, furySource::takenHit);
  // An empty attacker leaves lastHitBy alone, which is what lets the kill credit below reach the
  // last real hitter.
  if (!attackerID.empty()) {
    target.lastHitBy.assign(attackerID);
    // Counts the full damage even beyond the hp left: a hit of 20 on a fighter with 5 adds 20.
    if (fighter* attacker = findPlayerLocked(attackerID)) attacker->damageDealt += dmg;
  }
  char buffer[32];
  emit(types::eventKind::damage, damageText(buffer, dmg, isUlt), element, target.x, target.y - 28,
       dmg);

  if (target.hp > 0) return;
  target.hp = 0;
  target.hearts -= 1;
  // Out of play the fighter step no longer recomputes the pull.
  target.magnetPulled = false;
  // Burns and walls that finish a fighter credit whoever hit it last.
  if (!target.lastHitBy.empty()) {
    // When the boss hit last, the lookup finds no player and the kill goes to nobody.
    if (fighter* scorer = findPlayerLocked(target.lastHitBy)) scorer->kills += 1;
  }
  // With 3 hearts the first knock-out leaves 2, shown in the text and sent as the event's number;
  // losing the last one sends 0 and sets "ko" with no respawn timer.
  if (target.hearts > 0) {
    target.state = types::fighterState::respawning;
    target.respawnTimer = respawnSeconds;
    std::string text = target.name;
    text += " \u2665";
    appendNumber(text, target.hearts);
    emit(types::eventKind::ko, text, element, target.x, target.y, target.hearts);
    return;
  }
  target.state = types::fighterState::ko;
  std::string text = target.name;
  text += " KO!";
  emit(types::eventKind::ko, text, element, target.x, target.y, 0);
}

}  // namespace engine
