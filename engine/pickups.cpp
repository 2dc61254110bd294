// Pickups lying in the arena and the dirt mounds beside the house.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "engine/fury.h"
#include "engine/keep_in_place.h"
#include "engine/text_util.h"
#include "types/game_words.h"

namespace engine {

namespace {

constexpr std::size_t maxPickupsLying = 3;
// The size of this list bounds the draw in spawnPickupLocked, so the kinds are equally likely. A
// kind added here also needs a branch in collectPickupLocked, or it would vanish on touch with no
// effect.
constexpr std::array<std::string_view, 3> pickupKinds{
    types::pickupKind::berry, types::pickupKind::rageOrb, types::pickupKind::shieldStar};
// Left edge plus width: spawn points run from 136 to 1144 across and from 106 to 614 down.
constexpr double pickupAreaLeft = 136, pickupAreaWidth = 1008;
constexpr double pickupAreaTop = 106, pickupAreaHeight = 508;
constexpr double pickupLifeSeconds = 16;
constexpr double pickupReach = 52;
constexpr int64_t berryHeal = 30;
constexpr double shieldStarSeconds = 3.5;

constexpr double playerDigCooldown = 10;
constexpr double playerDigShowSeconds = 0.5;
constexpr double playerDigRegrowSeconds = 14;
constexpr double lootTextRise = 32;
constexpr int64_t evolveHeal = 25;
constexpr double evolveShieldSeconds = 2.5;
constexpr double maxFuryShieldSeconds = 3;
constexpr int64_t medicineHeal = 40;

// The mound right beside the front door always gives the digger away; the
// others only sometimes.
constexpr std::string_view alarmMoundID = "m1";
constexpr int64_t wakeChanceOneIn = 4;

}  // namespace

// A full list returns before anything is drawn, so a skipped spawn leaves the generator's sequence
// as it was.
void engineState::spawnPickupLocked() {
  if (pickups.size() >= maxPickupsLying) return;
  const auto kindIndex = rng.uniformInt(0, static_cast<int64_t>(pickupKinds.size()));
  // Two separate draws, x first, so the sequence is fixed.
  const double x = pickupAreaLeft + pickupAreaWidth * rng.uniformReal();
  const double y = pickupAreaTop + pickupAreaHeight * rng.uniformReal();

  pickup& p = pickups.emplace_back();
  p.id.assign("pk");
  appendNumber(p.id, ++nextPickupID);
  p.kind.assign(pickupKinds[static_cast<std::size_t>(kindIndex)]);
  p.x = x;
  p.y = y;
  p.life = pickupLifeSeconds;
}

void engineState::stepPickupsLocked(double dt) {
  stepAndKeep(pickups, [&](pickup& p) {
    p.life -= dt;
    // Age is tested before reach, so a pickup that runs out this tick is gone even with a player
    // standing on it.
    if (p.life <= 0) return false;
    fighter* collector = nullptr;
    // The first fighter in the container's order who is within reach takes it, not the nearest;
    // stopping there pays each pickup out once.
    for (auto& [id, f] : players) {
      if (inPlay(f) && distance(f.x, f.y, p.x, p.y) <= pickupReach) {
        collector = &f;
        break;
      }
    }
    if (collector == nullptr) return true;
    collectPickupLocked(*collector, p);
    return false;
  });
}

void engineState::collectPickupLocked(fighter& f, const pickup& p) {
  if (p.kind == types::pickupKind::berry) {
    // Healing stops at maxHP: 85 of 100 becomes 100, not 115. The event still reports the full 30.
    f.hp = std::min(f.maxHP, f.hp + berryHeal);
    emit(types::eventKind::pickup, "+30 HP", types::element::grass, p.x, p.y, berryHeal);
  } else if (p.kind == types::pickupKind::rageOrb) {
    changeFury(f, furySource::rageOrb);
    emit(types::eventKind::pickup, "+FURY!", types::element::electric, p.x, p.y,
         furyChange(furySource::rageOrb));
  } else if (p.kind == types::pickupKind::shieldStar) {
    // Assigned, not added: a second star starts the time again at 3.5 seconds instead of stacking.
    f.shieldTimer = shieldStarSeconds;
    emit(types::eventKind::pickup, "SHIELD!", types::element::ice, p.x, p.y, 3);
  }
}

// Neither the fighter's digCD nor the mound's respawnTimer is tested here, so the caller must have
// settled that the dig is allowed.
void engineState::digMoundLocked(fighter& f, dirtMound& m) {
  f.digCD = playerDigCooldown;
  m.diggingTimer = playerDigShowSeconds;
  m.respawnTimer = playerDigRegrowSeconds;
  const vec2 at = moundPositionLocked(m);
  excavatePlayerLootLocked(f, m.kind, at.x, at.y);
  // Only a sleeping house can be woken, and only then is a chance drawn.
  if (!house.sleeping) return;
  // The alarm mound short-circuits the test and uses up no random number. For the others the draw
  // is 0 to 3 and only 0 wakes the house.
  if (m.id == alarmMoundID || rng.uniformInt(0, wakeChanceOneIn) == 0) thiefWakeUpLocked();
}

void engineState::excavatePlayerLootLocked(fighter& f, std::string_view kind, double mx,
                                           double my) {
  // y grows downwards, so the text appears above the mound: with my at 400 it sits at 368.
  const double textY = my - lootTextRise;
  if (kind == types::moundKind::red) {
    auto next = evolveMap.find(f.specie);
    if (next != evolveMap.end()) {
      f.specie.assign(next->second);
      f.hp = std::min(f.maxHP, f.hp + evolveHeal);
      f.shieldTimer = evolveShieldSeconds;
      emit(types::eventKind::ultimate, "\U0001F48E EVOLVED!", f.element, mx, textY, 0);
      return;
    }
    // A final stage (or unknown species) gets a full fury bar instead.
    changeFury(f, furySource::redMoundAtTheTop);
    f.shieldTimer = maxFuryShieldSeconds;
    emit(types::eventKind::pickup, "\U0001F48E MAX FURY!", types::element::electric, mx, textY,
         maxRage);
    return;
  }
  if (kind == types::moundKind::green) {
    f.hp = std::min(f.maxHP, f.hp + medicineHeal);
    emit(types::eventKind::pickup, "\U0001F48A +40 HP!", types::element::grass, mx, textY,
         medicineHeal);
    return;
  }
  // Reached for any kind other than red or green, so an unknown kind pays out like a brown mound.
  changeFury(f, furySource::brownMound);
  emit(types::eventKind::pickup, "\u26A1 +FURY!", types::element::electric, mx, textY,
       furyChange(furySource::brownMound));
}

// Takes the lock itself, unlike the Locked methods above. An id that matches no mound changes
// nothing.
void ArenaEngine::MoveMound(std::string_view id, double x, double y) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  // NaN has no place to go; infinities are clamped to the edge below.
  if (std::isnan(x) || std::isnan(y)) return;
  // Must follow the NaN test: comparisons with NaN are false, so clamp would let it through to the
  // offsets.
  x = std::clamp(x, wallLeft, wallRight);
  y = std::clamp(y, wallTop, wallBottom);
  for (dirtMound& m : s.mounds) {
    if (m.id != id) continue;
    // Stored relative to the house: with the house at x 600, a mound dropped at 700 keeps an
    // offset of 100.
    m.offsetX = x - s.house.x;
    m.offsetY = y - s.house.y;
    return;
  }
}

}  // namespace engine
