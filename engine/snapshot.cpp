// Snapshot: the engine's state copied into one wire record.
#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "types/game_words.h"

namespace engine {

namespace {

// Whole seconds left, rounded up; never negative.
int64_t wholeSecondsLeft(double seconds) {
  return static_cast<int64_t>(std::max(0.0, std::ceil(seconds)));
}

}  // namespace

types::ArenaSnapshot engineState::Snapshot() {
  std::lock_guard lock(mu);
  types::ArenaSnapshot snap;
  snap.Type = types::hostMsg::arenaState;
  snap.HostName = hostName;
  snap.Mode = mode;
  snap.Phase = phase;
  if (phase == types::phase::fighting) snap.TimeLeftSec = wholeSecondsLeft(phaseTimer);
  if (phase == types::phase::countdown) snap.CountdownSec = wholeSecondsLeft(phaseTimer);
  snap.WinnerID = winnerID;
  snap.WinnerName = winnerName;
  snap.WinnerSpecie = winnerSpecie;
  snap.ScreenShake = screenShake;

  snap.Players.reserve(playerOrder.size());
  for (const fighter* f : playerOrder) {
    snap.Players.push_back(playerViewLocked(*f));
    if (f->magnetPulled) snap.MagnetActive = true;
  }

  snap.House = types::HouseView{house.x, house.y, house.sleeping, house.shakeTimer > 0};
  snap.Mounds.reserve(mounds.size());
  for (const dirtMound& m : mounds) {
    const vec2 at = moundPositionLocked(m);
    snap.Mounds.push_back(
        types::MoundView{m.id, at.x, at.y, m.kind, m.respawnTimer > 0, m.diggingTimer > 0});
  }
  if (mode == types::mode::boss && boss) snap.Boss = bossViewLocked();

  snap.Projectiles.reserve(projectiles.size());
  for (const projectile& p : projectiles) {
    snap.Projectiles.push_back(types::ProjectileView{p.id, p.ownerID, p.element, p.x, p.y, p.vx,
                                                     p.vy, p.radius, p.isUltimate});
  }
  snap.Pickups.reserve(pickups.size());
  for (const pickup& p : pickups) {
    snap.Pickups.push_back(types::PickupView{p.id, p.kind, p.x, p.y});
  }
  snap.RecentEvents.reserve(events.size());
  for (std::size_t index = 0; index < events.size(); ++index) {
    snap.RecentEvents.push_back(events[index]);
  }
  snap.MatchNumber = matchNumber;
  return snap;
}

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
  view.UltReady = f.rage >= 100;
  view.Shielded = f.shieldTimer > 0;
  view.Slowed = f.slowTimer > 0;
  view.Burned = f.burnTimer > 0;
  view.MagnetPulled = f.magnetPulled;
  view.HitFlash = f.hitFlashTimer > 0;
  view.Kills = f.kills;
  view.DamageDealt = f.damageDealt;
  view.ColorIndex = f.colorIndex;
  if (const dirtMound* near = diggableMoundLocked(f)) view.NearMoundKind = near->kind;
  return view;
}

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
