// The mega boss, its pet and the house.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "engine/timers.h"
#include "types/game_words.h"

namespace engine {

namespace {

// Drives the awake boss: each tick counts its timers down, trails the pet, advances the hop and
// then runs the one routine chosen by aiState. A patrol ends at the house by switching back to
// pvp, while the other route runs from protect_pet through go_dig and digging to fight, and a
// weakened boss loops from fight to go_dig again. The wake-up functions share one helper that
// creates the boss, then add their own opening. The ArenaEngine methods take the lock; functions
// ending in Locked expect it to be held already, so they can call one another.
constexpr double gravity = 1150;
constexpr double landingShake = 0.25;
constexpr double petTrailDistance = 46;
constexpr double petDropBelow = 14;
// Share of the gap closed per second, before the cap in stepBossPetLocked: a step of 0.1 s closes
// 0.5 of it.
constexpr double petCatchUpRate = 5;

constexpr double patrolWaypointReach = 45;
constexpr double patrolSpeed = 165;
// Take-off speed. Under the gravity above, 220 peaks near 220 * 220 / (2 * 1150) = 21 units and
// lands after about 0.38 s.
constexpr double patrolHop = 220;
constexpr double patrolAreaLeft = 160, patrolAreaWidth = 920;
constexpr double patrolAreaTop = 140, patrolAreaHeight = 420;
constexpr double homeOffsetX = 20, homeOffsetY = 10;
constexpr double homeReach = 36;
constexpr double homeSpeed = 185;
constexpr double digPointOffsetX = 36, digPointOffsetY = 16;
constexpr double digReach = 42;
constexpr double digTripSpeed = 240;
constexpr double bossDigSeconds = 1.3;
constexpr double bossDigRegrowSeconds = 12;
constexpr double houseDigShake = 1.2;

constexpr double chaseKeep = 0.85;
// Together with chaseKeep this settles at 135 units per second: 0.85 * 135 + 20.25 = 135. Changing
// one factor alone moves that speed. Both apply once per tick and are not scaled by dt.
constexpr double chasePull = 0.15 * 135;
constexpr double chaseStopDistance = 75;
constexpr double idleFriction = 0.88;
constexpr double fightMinX = 70, fightMaxX = 1210;
constexpr double fightMinY = 70, fightMaxY = 650;
constexpr double moveIntervalSeconds = 2.4;

constexpr double fireballMuzzle = 38;
constexpr attackProfile fireballShot{440, 14, 12, 150};
constexpr double novaMuzzle = 60;
constexpr attackProfile novaShot{380, 16, 25, 220};
constexpr double meteorReach = 280;
constexpr double meteorPush = 320;
constexpr int64_t meteorDamage = 28;
constexpr double dashSpeed = 460;
constexpr double clickCooldown = 1.1;
constexpr double clickJump = 420;
constexpr double powerUpJump = 320;

constexpr double houseMinX = 55, houseMaxX = 1225;
constexpr double houseMinY = 55, houseMaxY = 665;

// Sets velocity and facing towards a point; callers keep the point far
// enough away that the direction is defined.
void headTowards(bossFighter& b, double tx, double ty, double speed) {
  // The patrol, homeward and dig trips call this only outside their reach of 45, 36 or 42, so d
  // cannot be zero here.
  const double d = distance(b.x, b.y, tx, ty);
  const double nx = (tx - b.x) / d;
  const double ny = (ty - b.y) / d;
  b.vx = speed * nx;
  b.vy = speed * ny;
  b.facingX = nx;
  b.facingY = ny;
}

// Replaces any text still showing and restarts its time; stepBossTimersLocked clears it when the
// time is up.
void shout(bossFighter& b, std::string_view prefix, std::string_view text, double seconds) {
  b.actionText.assign(prefix);
  b.actionText.append(text);
  b.actionTimer = seconds;
}

}  // namespace

void engineState::stepBossLocked(double dt) {
  if (!boss || boss->hp <= 0) return;  // a defeated boss stays frozen
  stepBossTimersLocked(dt);
  stepBossPetLocked(dt);
  stepBossHopLocked(dt);
  // This refers into the boss itself, which the patrol step can remove on reaching home. Nothing
  // after the chosen branch may read it or the boss.
  const std::string& state = boss->aiState;
  if (state == types::bossState::patrol) {
    stepBossPatrolLocked(dt);
  } else if (state == types::bossState::protectPet || state == types::bossState::goDig) {
    stepBossDigTripLocked(dt);
  } else if (state == types::bossState::digging) {
    stepBossDiggingLocked(dt);
  } else {
    stepBossFightLocked(dt);
  }
}

void engineState::stepBossTimersLocked(double dt) {
  bossFighter& b = *boss;
  countDown(b.hitFlashTimer, dt);
  countDown(b.clickCD, dt);
  countDown(b.medicineCD, dt);
  countDownToZero(b.mushroomTimer, dt);
  countDownToZero(b.flowerTimer, dt);
  // The text is cleared only on the tick that takes the timer to zero or below, so a text set
  // without a positive timer would stay.
  if (b.actionTimer > 0) {
    b.actionTimer -= dt;
    if (b.actionTimer <= 0) b.actionText.clear();
  }
}

void engineState::stepBossPetLocked(double dt) {
  bossFighter& b = *boss;
  if (!b.petActive) return;
  // The cap at 1 keeps a long step from carrying the pet past its spot behind the boss.
  const double k = std::min(1.0, petCatchUpRate * dt);
  b.petX += (b.x - petTrailDistance * b.facingX - b.petX) * k;
  b.petY += (b.y - petTrailDistance * b.facingY + petDropBelow - b.petY) * k;
}

void engineState::stepBossHopLocked(double dt) {
  bossFighter& b = *boss;
  // On the ground with no vertical speed there is nothing to do. Other code starts a jump just by
  // setting vz, and this step carries it out.
  if (b.z <= 0 && b.vz == 0) return;
  b.z += b.vz * dt;
  b.vz -= gravity * dt;
  // Clamping z and clearing vz together ends the hop; with vz left negative, the guard above would
  // not hold and every tick would land and shake again.
  if (b.z <= 0) {
    b.z = 0;
    b.vz = 0;
    screenShake = landingShake;
  }
}

void engineState::stepBossPatrolLocked(double dt) {
  bossFighter& b = *boss;
  if (b.patrolTimer > 0) {
    b.patrolTimer -= dt;
    if (distance(b.x, b.y, b.patrolX, b.patrolY) < patrolWaypointReach) {
      // Two draws, x first, so the walk is the same for the same calls.
      b.patrolX = patrolAreaLeft + patrolAreaWidth * rng.uniformReal();
      b.patrolY = patrolAreaTop + patrolAreaHeight * rng.uniformReal();
      // A hop starts only from the ground, so a waypoint reached in mid-air does not restart the
      // jump.
      if (b.z == 0) b.vz = patrolHop;
    } else {
      headTowards(b, b.patrolX, b.patrolY, patrolSpeed);
    }
    if (b.patrolTimer <= 0) {
      b.returning = true;
      shout(b, "", "GOING HOME...", 2);
    }
  } else if (b.returning) {
    // Home is worked out afresh each tick, so a house moved during the walk back is still found.
    const double homeX = house.x - homeOffsetX;
    const double homeY = house.y - homeOffsetY;
    if (distance(b.x, b.y, homeX, homeY) < homeReach) {
      switchToPvpLocked();  // the boss goes back to sleep; `b` is gone
      return;
    }
    headTowards(b, homeX, homeY, homeSpeed);
  }
  b.x += b.vx * dt;
  b.y += b.vy * dt;
}

// Serves two trips: protect_pet walks to the point beside the house, go_dig to the nearest full
// mound. The target is chosen again each tick, so a mound emptied on the way or a moved house
// redirects the boss.
void engineState::stepBossDigTripLocked(double dt) {
  bossFighter& b = *boss;
  const bool fetching = b.aiState == types::bossState::goDig;
  double targetX = house.x - digPointOffsetX;
  double targetY = house.y - digPointOffsetY;
  // Stays null when every mound is empty; the target is then still the point by the house, and the
  // boss digs there instead.
  dirtMound* chosen = nullptr;
  if (fetching) {
    double best = std::numeric_limits<double>::infinity();
    for (dirtMound& m : mounds) {
      if (m.respawnTimer > 0) continue;
      const vec2 at = moundPositionLocked(m);
      const double d = distance(b.x, b.y, at.x, at.y);
      if (d < best) {
        best = d;
        chosen = &m;
        targetX = at.x;
        targetY = at.y;
      }
    }
  }

  if (distance(b.x, b.y, targetX, targetY) < digReach) {
    if (!fetching) {
      // With the pet put away, hitBossLocked no longer sends the boss back to protect_pet, so the
      // mushroom trip can go on under fire.
      b.petActive = false;
      b.aiState = types::bossState::goDig;
      b.digTarget = types::digItem::mushroom;
      shout(b, "", "PET SAFE! DIGGING...", 1.5);
    } else {
      b.aiState = types::bossState::digging;
      b.digTimer = bossDigSeconds;
      if (chosen != nullptr) {
        chosen->diggingTimer = bossDigSeconds;
        // The mound counts as empty from the start of the dig, not its end, so it is not chosen
        // again while the boss works on it.
        chosen->respawnTimer = bossDigRegrowSeconds;
      } else {
        house.shakeTimer = houseDigShake;
      }
      b.actionText.assign("DIGGING ");
      // Upper-cases ASCII letters only, which is enough for the item words: "mushroom" gives
      // "DIGGING MUSHROOM!".
      for (char c : b.digTarget) {
        b.actionText.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      }
      b.actionText.push_back('!');
      b.actionTimer = 1.4;
    }
    b.vx = 0;
    b.vy = 0;
  } else {
    headTowards(b, targetX, targetY, digTripSpeed);
  }
  b.x += b.vx * dt;
  b.y += b.vy * dt;
}

void engineState::stepBossDiggingLocked(double dt) {
  bossFighter& b = *boss;
  b.digTimer -= dt;
  if (b.digTimer > 0) return;
  // Must run before digTarget is cleared, since it picks the reward from it. It sets the text but
  // not the text's time, which follows here.
  applyBossPowerUpLocked();
  b.actionTimer = 2;
  b.digTarget.clear();
  b.aiState = types::bossState::fight;
}

void engineState::applyBossPowerUpLocked() {
  bossFighter& b = *boss;
  if (b.digTarget == types::digItem::flower) {
    b.flowerTimer = 30;
    b.vz = powerUpJump;
    b.actionText = "FIRE FLOWER!";
  } else if (b.digTarget == types::digItem::medicine) {
    // Multiplying first keeps the integer division exact enough: for a maxHP of 250 the heal is
    // 7500 / 100 = 75, whereas 30 / 100 first would give 0. The text shows the full heal even when
    // the cap at maxHP takes part of it.
    const int64_t heal = b.maxHP * 30 / 100;
    b.hp = std::min(b.maxHP, b.hp + heal);
    b.medicineCD = 45;
    b.actionText = "+" + std::to_string(heal) + " HEAL!";
  } else if (b.digTarget == types::digItem::mushroom) {
    // While this runs, hitBossLocked cuts damage and resolveProjectileHitLocked uses the wider
    // reach.
    b.mushroomTimer = 180;
    b.vz = powerUpJump;
    b.actionText = "GIANT MUSHROOM!";
  }
}

void engineState::stepBossFightLocked(double dt) {
  bossFighter& b = *boss;
  if (!players.empty() && b.aiState == types::bossState::fight) {
    std::string_view need;
    const char* why = nullptr;
    // The tests run from most to least urgent, and a remedy still active or cooling down passes
    // the turn on. With maxHP 1000 the limits are 250, 550 and 850: at 200 with medicine cooling
    // down and the flower active, the boss goes for the mushroom if that has run out.
    if (b.hp < b.maxHP * 25 / 100 && b.medicineCD <= 0) {
      need = types::digItem::medicine;
      why = "NEED MEDICINE!";
    } else if (b.hp < b.maxHP * 55 / 100 && b.flowerTimer <= 0) {
      need = types::digItem::flower;
      why = "GETTING POWER!";
    } else if (b.hp < b.maxHP * 85 / 100 && b.mushroomTimer <= 0) {
      need = types::digItem::mushroom;
      why = "GROWING BIG!";
    }
    if (!need.empty()) {
      b.digTarget = need;
      // Only the state changes here; the rest of this tick still chases, and the trip starts on
      // the next one.
      b.aiState = types::bossState::goDig;
      shout(b, "", why, 1.5);
    }
  }

  const fighter* nearest = nullptr;
  double nearestDist = 0;
  for (const auto& [id, f] : players) {
    if (!inPlay(f)) continue;
    const double d = distance(b.x, b.y, f.x, f.y);
    if (nearest == nullptr || d < nearestDist) {
      nearest = &f;
      nearestDist = d;
    }
  }
  // The stop distance also keeps the divisions below away from zero.
  if (nearest != nullptr && nearestDist > chaseStopDistance) {
    const double nx = (nearest->x - b.x) / nearestDist;
    const double ny = (nearest->y - b.y) / nearestDist;
    b.vx = chaseKeep * b.vx + chasePull * nx;
    b.vy = chaseKeep * b.vy + chasePull * ny;
    b.facingX = nx;
    b.facingY = ny;
  } else {
    // Within reach, or with nobody in play, the boss glides to a halt: a speed of 100 becomes 88,
    // then 77.44 on the next tick.
    b.vx *= idleFriction;
    b.vy *= idleFriction;
  }
  b.x = std::clamp(b.x + b.vx * dt, fightMinX, fightMaxX);
  b.y = std::clamp(b.y + b.vy * dt, fightMinY, fightMaxY);

  // Its own moves only come during a fight; the warm-up is for chasing.
  if (phase != types::phase::fighting) return;
  b.aiTimer -= dt;
  if (b.aiTimer > 0) return;
  b.aiTimer = moveIntervalSeconds;
  executeRandomBossActionLocked("");
}

void engineState::executeRandomBossActionLocked(std::string_view prefix) {
  if (!boss) return;
  bossFighter& b = *boss;

  // Without the flower the boss has just the fireball, and returns before the event at the end.
  // The big moves need a running flower.
  if (b.flowerTimer <= 0) {
    vec2 dir{b.facingX, b.facingY};
    if (std::hypot(dir.x, dir.y) < 0.01) dir = {1, 0};
    projectile& p = addProjectileLocked("bp");
    p.ownerID = b.id;
    p.element = b.element;
    launchShot(p, b.x, b.y, dir, fireballMuzzle, fireballShot);
    p.life = attackLife;
    p.isUltimate = false;
    if (!prefix.empty()) shout(b, prefix, "HOP!", 1.2);
    return;
  }

  // The default case stands for 3. The player pick in case 2 uses its draw as an index, so
  // uniformInt must exclude its upper bound.
  switch (rng.uniformInt(0, 4)) {
    case 0:
      shout(b, prefix, "NOVA BLAST!", 1.8);
      for (int ray = 0; ray < 8; ++ray) {
        // Eight rays 45 degrees apart: ray 3 flies at 135 degrees. They are not marked as
        // ultimates, so each is used up by its first hit.
        const double angle = ray * std::numbers::pi / 4;
        projectile& p = addProjectileLocked("bp");
        p.ownerID = b.id;
        p.element = types::element::fire;
        launchShot(p, b.x, b.y, {std::cos(angle), std::sin(angle)}, novaMuzzle, novaShot);
        p.life = ultimateLife;
        p.isUltimate = false;
      }
      break;
    case 1:
      shout(b, prefix, "METEOR SLAM!", 1.8);
      screenShake = 0.35;
      for (auto& [id, f] : players) {
        if (!inPlay(f)) continue;
        const double dx = f.x - b.x;
        const double dy = f.y - b.y;
        const double d = std::hypot(dx, dy);
        // A fighter practically on the boss has no direction to be pushed in and is skipped. The
        // push is equally strong at any distance: dx 30, dy 40 gives d 50 and a push of 192, 256.
        if (d <= 0.1 || d >= meteorReach) continue;
        applyDamageLocked(f, b.id, types::element::fire, meteorDamage, meteorPush * dx / d,
                          meteorPush * dy / d, false);
      }
      break;
    case 2:
      shout(b, prefix, "FURY DASH!", 1.8);
      if (!playerOrder.empty()) {
        const auto pick = rng.uniformInt(0, static_cast<int64_t>(playerOrder.size()));
        const fighter& f = *playerOrder[static_cast<std::size_t>(pick)];
        const double d = distance(b.x, b.y, f.x, f.y);
        if (d > 1) {
          b.facingX = (f.x - b.x) / d;
          b.facingY = (f.y - b.y) / d;
          // A starting kick rather than a lasting speed; the fight step's blending brakes it on
          // the following ticks.
          b.vx = dashSpeed * b.facingX;
          b.vy = dashSpeed * b.facingY;
        }
      }
      break;
    default:
      shout(b, prefix, "LOOT DROP!", 1.8);
      spawnPickupLocked();
      break;
  }
  // Reads the text the chosen move has just shouted, so each case must shout before it gets here.
  emit(types::eventKind::ultimate, b.actionText, b.element, b.x, b.y - 60, 0);
}

// Refusals change nothing, so a click during the cooldown does not prolong it. An accepted click
// works in any phase and any aiState.
bool engineState::bossTakesClickLocked() {
  if (!boss || boss->hp <= 0 || boss->clickCD > 0) return false;
  boss->clickCD = clickCooldown;
  boss->vz = clickJump;
  executeRandomBossActionLocked("CLICK! ");
  return true;
}

bossFighter& engineState::wakeBossLocked(double houseShake, double awayX, double awayY,
                                         double jump) {
  // The house flag and the mode change together because sleeping must hold exactly in pvp. The
  // position and jump are set after spawnBossLocked, which has to have made the boss first.
  house.sleeping = false;
  house.shakeTimer = houseShake;
  mode = types::mode::boss;
  spawnBossLocked();
  bossFighter& b = *boss;
  b.x = house.x - awayX;
  b.y = house.y - awayY;
  b.vz = jump;
  return b;
}

void engineState::clickWakeUpLocked() {
  bossFighter& b = wakeBossLocked(0.6, 65, 35, 320);
  b.aiState = types::bossState::patrol;
  b.petActive = true;
  // The pet starts between the boss and the house, 29 left of and 17 above the house's centre.
  b.petX = b.x + 36;
  b.petY = b.y + 18;
  // The walk starts towards the open middle of the arena.
  b.patrolTimer = 10;
  b.patrolX = 448;
  b.patrolY = 324;
  shout(b, "", "\U0001F43E WALKING DOGGY!", 2.2);
  emit(types::eventKind::spawn, b.actionText, types::element::dragon, b.x, b.y - 40, 0);
}

void engineState::thiefWakeUpLocked() {
  bossFighter& b = wakeBossLocked(0.7, 65, 35, 320);
  b.aiState = types::bossState::fight;
  b.petActive = false;
  shout(b, "", "THIEF IN MY YARD!", 2.2);
  emit(types::eventKind::ultimate, b.actionText, types::element::dragon, house.x, house.y - 50, 0);
}

// Unlike the other two wake-ups, this leaves aiState and the pet as spawnBossLocked set them.
void engineState::shotWakeUpLocked() {
  bossFighter& b = wakeBossLocked(0.6, 70, 40, 340);
  shout(b, "", "WHO WOKE ME UP?!", 2.2);
  screenShake = 0.4;
  emit(types::eventKind::ultimate, b.actionText, types::element::dragon, house.x, house.y - 50, 0);
}

bool ArenaEngine::TriggerBossClick() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  if (s.mode != types::mode::boss) return false;
  return s.bossTakesClickLocked();
}

bool ArenaEngine::TriggerHouseClick() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  if (s.house.sleeping) {
    s.clickWakeUpLocked();
    return true;
  }
  return s.bossTakesClickLocked();
}

// std::clamp returns NaN unchanged because comparisons with NaN are false, so the check must come
// before it. An x of 2000 ends up at 1225.
void ArenaEngine::MoveHouse(double x, double y) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  // NaN has no place to go; infinities are clamped to the edge below.
  if (std::isnan(x) || std::isnan(y)) return;
  // The mounds, the boss's home and its dig point are all relative to the
  // house, so they follow; an awake boss stays where it is.
  s.house.x = std::clamp(x, houseMinX, houseMaxX);
  s.house.y = std::clamp(y, houseMinY, houseMaxY);
}

}  // namespace engine
