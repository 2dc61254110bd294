/*
 * Builds two fixed display states by hand and puts them straight into an OverlayGame, so a frame
 * can be drawn without a host sending anything. Small helpers fill views with ordinary defaults,
 * and the two snapshot builders then override single fields to bring out particular looks. Each
 * stage function sets the clock, takes the game's lock, and replaces the snapshot, popups and
 * bursts while holding it. Seeding the game's random generator comes after any random spawning, so
 * that drawing starts from a known state.
 */
#include "busy_scene.h"
#include "tests/overlay/overlay_game_test_access.h"

#include <mutex>
#include <random>
#include <string>

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

// Velocity is the facing times 180 and the facing is not normalised: facing (1, 1) gives (180,
// 180), a speed of about 255. A player meant to stand still therefore needs VX and VY zeroed after
// the call, as both snapshots do for one of theirs.
types::PlayerView player(std::string id, std::string name, std::string specie, std::string element,
                         double x, double y, double fx, double fy) {
  types::PlayerView p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.Specie = std::move(specie);
  p.Element = std::move(element);
  p.X = x, p.Y = y;
  p.FacingX = fx, p.FacingY = fy;
  p.VX = fx * 180, p.VY = fy * 180;
  p.HP = 100, p.MaxHP = 100;
  p.Hearts = 3, p.MaxHearts = 3;
  p.Rage = 40;
  p.State = "active";
  return p;
}

// The velocity is taken as given, so 0, 0 makes a shot that hangs in place. An ultimate differs
// from a plain shot in its flag and its radius, 26 instead of 12.
types::ProjectileView shot(std::string element, double x, double y, double vx, double vy,
                           bool ultimate) {
  types::ProjectileView s;
  s.ID = "p" + std::to_string(static_cast<int>(x));
  s.OwnerID = "p1";
  s.Element = std::move(element);
  s.X = x, s.Y = y, s.VX = vx, s.VY = vy;
  s.Radius = ultimate ? 26 : 12;
  s.IsUltimate = ultimate;
  return s;
}

// The guardian at (x, y), facing the viewer.
types::BossView guardian(double x, double y, int64_t hp, int64_t maxHp) {
  types::BossView boss;
  boss.ID = "boss_1";
  boss.Name = "GUARDIAN";
  boss.Specie = "illusionfox_vesper";
  boss.Element = "dragon";
  boss.X = x, boss.Y = y;
  boss.FacingX = 0, boss.FacingY = 1;
  boss.HP = hp, boss.MaxHP = maxHp;
  boss.Scale = 1;
  return boss;
}

// The players differ on purpose: each overrides the helper's defaults in its own way, such as a
// shield, a slow, a magnet pull or a low heart count, so that one frame exercises many drawing
// paths.
types::ArenaSnapshot busySnapshot() {
  types::ArenaSnapshot s;
  s.Type = "ARENA_STATE";
  s.HostName = "Playroom";
  s.Mode = "boss";
  s.Phase = "fighting";
  s.TimeLeftSec = 42;
  s.MagnetActive = true;
  s.MatchNumber = 3;
  s.House = types::HouseView{1040, 150, false, false};
  s.Mounds = {
      {"m1", 980, 230, "brown", false, true},
      {"m2", 1040, 245, "green", false, false},
      {"m3", 1100, 230, "red", true, false},
  };

  auto a = player("a", "Mia", "sparkit", "electric", 180, 180, 1, 0);
  a.UltReady = true;
  a.Rage = 100;
  auto b = player("b", "Leo", "embercub", "fire", 380, 520, 0, -1);
  b.HitFlash = true;
  b.HP = 28;
  auto c = player("c", "Ava", "drizzlet", "water", 620, 600, -1, 0);
  c.Shielded = true;
  c.Hearts = 2;
  auto d = player("d", "Noah", "sproutle", "grass", 860, 560, 0, 1);
  d.Slowed = true;
  d.HP = 62;
  auto e = player("e", "Zoe", "frostchick", "ice", 260, 380, 1, 1);
  e.MagnetPulled = true;
  auto f = player("f", "Eli", "fluffkit", "psychic", 520, 250, 0.3, 0.9);
  f.Hearts = 1;
  f.HP = 45;
  auto g = player("g", "Ivy", "shadekit", "dark", 760, 160, -0.7, 0.2);
  g.VX = g.VY = 0;
  auto h = player("h", "Sam", "punchpaw", "fighting", 1120, 560, -1, -0.2);
  h.Rage = 75;
  // The list takes copies, so a change to one of the locals after this line would not reach the
  // snapshot.
  s.Players = {a, b, c, d, e, f, g, h};
  // The index is the place in the list, 0 to 7 here, so no two players of the scene share one.
  for (size_t slot = 0; slot < s.Players.size(); ++slot) s.Players[slot].ColorIndex = slot;

  s.Projectiles = {
      shot("fire", 300, 460, 440, -60, false),   shot("fire", 470, 420, 0, 0, true),
      shot("water", 700, 520, -400, 50, false),  shot("water", 560, 470, 300, 300, true),
      shot("grass", 900, 470, 0, -440, false),   shot("grass", 980, 420, 0, -300, true),
      shot("electric", 300, 200, 440, 0, false), shot("electric", 420, 330, 0, 0, true),
      shot("ice", 360, 300, 400, 200, false),    shot("psychic", 600, 330, 100, 400, false),
      shot("dragon", 700, 300, 300, 300, false), shot("dark", 820, 240, -440, 0, false),
      shot("dark", 880, 330, -440, 0, true),     shot("fighting", 1000, 520, -440, -80, false),
      shot("normal", 1080, 460, -300, 0, false),
  };
  s.Pickups = {
      {"pk1", "berry", 150, 620},
      {"pk2", "rage_orb", 240, 660},
      {"pk3", "shield_star", 330, 630},
  };

  types::BossView boss = guardian(700, 420, 610, 900);
  boss.Z = 24;
  boss.FlowerSec = 6;
  boss.DiggingItem = "mushroom";
  boss.PetActive = true;
  boss.PetSpecie = "glimcub";
  boss.PetX = 790, boss.PetY = 470;
  boss.ActionText = "NOVA BLAST!";
  // Copied like the players: the guardian's fields have to be set before this line.
  s.Boss = boss;
  return s;
}

// Positions hang together: the mounds lie at the engine's own offsets from its starting house, for
// example 1192 - 68 = 1124 and 638 - 10 = 628 for "m1". The guardian stands exactly on "m1",
// player "a" on "m2" and player "b" on "m3". Move the house and all of these, along with the
// popups in stageHouseCornerScene, have to move with it.
types::ArenaSnapshot houseCornerSnapshot() {
  types::ArenaSnapshot s;
  s.Type = "ARENA_STATE";
  s.Mode = "boss";
  s.Phase = "fighting";
  s.TimeLeftSec = 17;
  // Where the house starts, and its mounds beside it.
  s.House = types::HouseView{1192, 638, false, false};
  s.Mounds = {
      {"m1", 1124, 628, "brown", false, true},
      {"m2", 1150, 582, "green", true, false},
      {"m3", 1108, 668, "red", false, false},
  };
  auto a = player("a", "Maximiliana-Josephine", "sparkit", "electric", 1150, 582, -1, 0);
  auto b = player("b", "\xE5\xB0\x8F\xE6\x98\x8E\xE5\x90\x8C\xE5\xAD\xA6", "embercub", "fire", 1108,
                  668, 1, 0);
  // Goes with the burst and the two hit texts that stageHouseCornerScene places at this player's
  // spot.
  b.HitFlash = true;
  b.HP = 40;
  auto c = player("c", "Leo", "drizzlet", "water", 1215, 600, 0, 1);
  c.VX = c.VY = 0;
  auto d = player("d", "\xF0\x9F\x8D\x95Pia", "punchpaw", "fighting", 1040, 640, 1, 0);
  d.Rage = 100;
  d.UltReady = true;
  auto e = player("e", "Ava", "sproutle", "grass", 1234, 674, -1, -1);
  s.Players = {a, b, c, d, e};
  for (size_t slot = 0; slot < s.Players.size(); ++slot) s.Players[slot].ColorIndex = slot;

  types::BossView boss = guardian(1124, 628, 420, 440);
  boss.DiggingItem = "medicine";
  boss.ActionText = "DIGGING!";
  s.Boss = boss;
  return s;
}

}  // namespace

// The frame count agrees with the clock at 60 frames a second: 30.5 * 60 = 1830.
void stageHouseCornerScene(OverlayGame& game) {
  GameAccess::elapsed(game) = 30.5;
  GameAccess::frameCount(game) = 1830;
  // Held until the function returns, so a thread that takes the same lock sees either none of the
  // scene or all of what is set below.
  std::unique_lock lock(GameAccess::mu(game));
  GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(houseCornerSnapshot());
  // Texts where the host puts them: loot 32 above a mound, a hit 28 above
  // its victim, the house's shout 50 above it; each has risen since.
  GameAccess::popups(game) = {
      {"\xF0\x9F\x92\x8A +40 HP!", {16, 185, 129, 255}, 1150, 582 - 32 - 3, 0.08, 1.1},
      {"THIEF IN MY YARD!", {99, 102, 241, 255}, 1192, 588 - 2, 0.05, 1.1},
      {"-12", {255, 107, 53, 255}, 1108, 668 - 28 - 1, 0.03, 1.1, true},
      {"-9", {255, 107, 53, 255}, 1108, 668 - 28, 0, 1.1, true},
      {"\xE2\x9A\xA1 +FURY!", {250, 204, 21, 255}, 1124, 596, 0, 1.1},
      {"WALL!", {203, 213, 225, 255}, 1234, 674, 0.1, 1.1},
  };
  // Centred on player "b", at the same point as the mound under it.
  GameAccess::bursts(game) = {{1108, 668, "fire", 0.05, 0.35, false}};
  GameAccess::rng(game).seed(20270104);
}

// Clock and frame count agree here too: 12.34 * 60 is 740.4, cut to 740.
void stageBusyScene(OverlayGame& game) {
  GameAccess::elapsed(game) = 12.34;
  GameAccess::frameCount(game) = 740;
  std::unique_lock lock(GameAccess::mu(game));
  GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(busySnapshot());
  GameAccess::popups(game) = {
      {"-12", {255, 107, 53, 255}, 380, 492, 0.2, 1.1, true},  // a hit on Leo
      {"\xF0\x9F\x92\x8E EVOLVED!", {46, 204, 113, 255}, 860, 500, 0.5, 1.1},
      {"\xE2\x9A\xA1 +FURY!", {250, 204, 21, 255}, 180, 120, 0.1, 1.1},
      {"WALL!", {203, 213, 225, 255}, 1220, 300, 0.7, 1.1},
      {"\xF0\x9F\x92\x8A +40 HP!", {16, 185, 129, 255}, 640, 120, 0.3, 1.1},
      {"\xF0\x9F\x90\xBE WALKING DOGGY!", {168, 85, 247, 255}, 800, 400, 0.4, 1.1},
  };
  // Three of the bursts sit on players "b", "c" and "d"; the dragon one is 20 below the guardian's
  // own position.
  GameAccess::bursts(game) = {
      {380, 520, "fire", 0.05, 0.35, false},
      {620, 600, "water", 0.15, 0.35, false},
      {700, 440, "dragon", 0.1, 0.45, true},
      {860, 560, "grass", 0.25, 0.35, true},
  };
  // Needs the lock taken above. It also has to come before the seeding, so that however many
  // random numbers the spawn draws, rendering starts from the same generator state.
  GameAccess::spawnConfettiLocked(game);
  // The bolts and the confetti are random; a fixed seed makes every render
  // of the scene the same picture, so two renders compare pixel for pixel.
  GameAccess::rng(game).seed(20261221);
  // A generator of its own, so that scattering the dots does not advance the game's freshly seeded
  // one. The standard leaves the distribution's method to the library, so positions repeat for one
  // standard library but may differ under another.
  std::mt19937_64 scatter(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Overwrites the positions the spawn chose: anywhere across the 1280 wide arena, and in the top
  // 40 % of its height, from 0 up to 288.
  for (confettiDot& dot : GameAccess::confetti(game)) {
    dot.x = unit(scatter) * 1280;
    dot.y = unit(scatter) * 720 * 0.4;
  }
}

}  // namespace overlay
