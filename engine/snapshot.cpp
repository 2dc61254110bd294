// Snapshot: the engine's state copied into one wire record.
#include <algorithm>
#include <cmath>

#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "types/game_words.h"

namespace engine {

namespace {

// Whole seconds left, rounded up; never negative.
int64_t wholeSecondsLeft(double seconds) {
  // 0.2 seconds gives 1, so 0 appears only once the timer has run out; -0.5 also gives 0.
  return static_cast<int64_t>(std::max(0.0, std::ceil(seconds)));
}

}  // namespace

// Holds the lock from the first field to the last, so the parts of the record belong to the same
// moment. The helpers it calls with names ending in Locked take no lock themselves and rely on
// this one.
types::ArenaSnapshot ArenaEngine::Snapshot() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  types::ArenaSnapshot snap;
  snap.Type = types::hostMsg::arenaState;
  snap.HostName = s.hostName;
  snap.Mode = s.mode;
  snap.Phase = s.phase;
  // One timer serves both phases. Only the field for the current phase is filled, and the other
  // keeps the record's default.
  if (s.phase == types::phase::fighting) snap.TimeLeftSec = wholeSecondsLeft(s.phaseTimer);
  if (s.phase == types::phase::countdown) snap.CountdownSec = wholeSecondsLeft(s.phaseTimer);
  snap.WinnerID = s.winnerID;
  snap.WinnerName = s.winnerName;
  snap.WinnerSpecie = s.winnerSpecie;
  snap.ScreenShake = s.screenShake;

  snap.Players.reserve(s.playerOrder.size());
  // The pointers are followed unchecked, so a fighter must leave playerOrder before it is
  // destroyed.
  for (const fighter* f : s.playerOrder) {
    snap.Players.push_back(s.playerViewLocked(*f));
    // One pulled player is enough to set the flag for the whole arena.
    if (f->magnetPulled) snap.MagnetActive = true;
  }

  snap.House = types::HouseView{s.house.x, s.house.y, s.house.sleeping, s.house.shakeTimer > 0};
  snap.Mounds.reserve(s.mounds.size());
  for (const dirtMound& m : s.mounds) {
    // Mounds store offsets from the house, so the arena position is worked out here. A mound that
    // is still regrowing is sent too, marked by its flag.
    const vec2 at = s.moundPositionLocked(m);
    snap.Mounds.push_back(
        types::MoundView{m.id, at.x, at.y, m.kind, m.respawnTimer > 0, m.diggingTimer > 0});
  }
  // bossViewLocked dereferences the boss without a check, so its presence is tested here first.
  if (s.mode == types::mode::boss && s.boss) snap.Boss = s.bossViewLocked();

  snap.Projectiles.reserve(s.projectiles.size());
  for (const projectile& p : s.projectiles) {
    snap.Projectiles.push_back(types::ProjectileView{p.id, p.ownerID, p.element, p.x, p.y, p.vx,
                                                     p.vy, p.radius, p.isUltimate});
  }
  snap.Pickups.reserve(s.pickups.size());
  for (const pickup& p : s.pickups) {
    snap.Pickups.push_back(types::PickupView{p.id, p.kind, p.x, p.y});
  }
  snap.RecentEvents.reserve(s.events.size());
  for (std::size_t index = 0; index < s.events.size(); ++index) {
    snap.RecentEvents.push_back(s.events[index]);
  }
  snap.MatchNumber = s.matchNumber;
  return snap;
}

// Turns the fighter's effect timers into flags. Testing for above 0 matters because countDown may
// leave a timer slightly negative: 0.01 left still reads as shielded, -0.01 does not.
types::PlayerView engineState::playerViewLocked(const fighter& f) {
  types::PlayerView view;
  view.ID = f.id;
  view.Name = f.name;
  view.Specie = f.specie;
  view.Element = f.element;
  view.X = f.x;
  view.Y = f.y;
  view.VX = f.vx;
  view.VY = f.vy;
  view.FacingX = f.facingX;
  view.FacingY = f.facingY;
  view.HP = f.hp;
  view.MaxHP = f.maxHP;
  view.Hearts = f.hearts;
  view.MaxHearts = f.maxHearts;
  view.Rage = f.rage;
  view.State = f.state;
  view.UltReady = ultimateReady(f);
  view.Shielded = f.shieldTimer > 0;
  view.Slowed = f.slowTimer > 0;
  view.Burned = f.burnTimer > 0;
  view.MagnetPulled = f.magnetPulled;
  view.HitFlash = f.hitFlashTimer > 0;
  view.Kills = f.kills;
  view.DamageDealt = f.damageDealt;
  view.ColorIndex = f.colorIndex;
  // With no mound to dig the pointer is null, and the field keeps its default.
  if (const dirtMound* near = diggableMoundLocked(f)) view.NearMoundKind = near->kind;
  return view;
}

// Needs a boss to exist and the lock to be held; Snapshot sees to both.
types::BossView engineState::bossViewLocked() const {
  const bossFighter& b = *boss;
  types::BossView view;
  view.ID = b.id;
  view.Name = b.name;
  view.Specie = b.specie;
  view.Element = b.element;
  view.X = b.x;
  view.Y = b.y;
  view.Z = b.z;
  view.FacingX = b.facingX;
  view.FacingY = b.facingY;
  view.HP = b.hp;
  view.MaxHP = b.maxHP;
  view.Scale = b.mushroomTimer > 0 ? 1.5 : 1;
  // These two go out as raw seconds, not as flags and without the clamp used for the phase timer.
  // They therefore depend on timers that stop at exactly 0, as countDownToZero makes them.
  view.MushroomSec = b.mushroomTimer;
  view.FlowerSec = b.flowerTimer;
  view.DiggingItem = b.digTarget;
  view.PetActive = b.petActive;
  view.PetSpecie = b.petSpecie;
  view.PetX = b.petX;
  view.PetY = b.petY;
  view.HitFlash = b.hitFlashTimer > 0;
  view.ActionText = b.actionText;
  return view;
}

}  // namespace engine
