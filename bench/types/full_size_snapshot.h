// The benchmark's full-size snapshot, shared with the test that keeps the
// writer's bytes fixed.
#pragma once

#include <random>
#include <string>

#include "types/records.h"

namespace types::testing {

// A busy boss match: 8 players, 30 projectiles, 3 pickups, 3 mounds, the
// house, the boss and a full event log, with reals as the physics leaves
// them (rarely round numbers).
inline types::ArenaSnapshot FullSizeSnapshot() {
  // The fixed seed makes every call return the same values. All random fields draw from this one
  // generator in statement order, so adding, removing or moving a draw changes every random value
  // after it, and with them the bytes the writer's test expects.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> arenaX(0, 1280), arenaY(0, 720), speed(-420, 420),
      unit(-1, 1);
  // Ten names: the eight players take the first eight by index, while projectiles and events wrap
  // round with index % 10. A shorter list would need those indexes changed too.
  const char* elements[] = {"fire", "water", "grass",  "electric", "ice",
                            "rock", "wind",  "shadow", "light",    "dragon"};

  types::ArenaSnapshot snap;
  snap.Type = "ARENA_STATE";
  snap.HostName = "Living room PC";
  snap.Mode = "boss";
  snap.Phase = "fighting";
  snap.TimeLeftSec = 57;
  snap.ScreenShake = 0.18333333333333335;
  snap.MagnetActive = true;
  snap.House = types::HouseView{640, 360, false, true};
  for (int index = 0; index < 3; ++index) {
    snap.Mounds.push_back(types::MoundView{"m" + std::to_string(index + 1), 560.0 + 80 * index,
                                           430.5,
                                           index == 0   ? "brown"
                                           : index == 1 ? "green"
                                                        : "red",
                                           index == 1, index == 2});
  }
  types::BossView boss;
  boss.ID = "boss_1";
  boss.Name = "GUARDIAN";
  boss.Specie = "illusionfox_vesper";
  boss.Element = "dragon";
  boss.X = arenaX(random);
  boss.Y = arenaY(random);
  boss.Z = 14.213541666666668;
  // The two parts are drawn independently, so the facing is generally not of length one.
  boss.FacingX = unit(random);
  boss.FacingY = unit(random);
  boss.HP = 1733;
  boss.MaxHP = 2400;
  boss.Scale = 1.5;
  boss.MushroomSec = 4.983333333333333;
  boss.FlowerSec = 0;
  boss.DiggingItem = "flower";
  boss.PetActive = true;
  boss.PetSpecie = "glimcub";
  boss.PetX = arenaX(random);
  boss.PetY = arenaY(random);
  boss.ActionText = "NOVA BLAST!";
  snap.Boss = boss;
  for (int index = 0; index < 8; ++index) {
    types::PlayerView player;
    player.ID = "controller-" + std::to_string(1000 + index);
    player.Name = "Player " + std::to_string(index + 1);
    player.Specie = "boltail";
    player.Element = elements[index];
    player.X = arenaX(random);
    player.Y = arenaY(random);
    player.VX = speed(random);
    player.VY = speed(random);
    player.FacingX = unit(random);
    player.FacingY = unit(random);
    // Plain formulas spread the whole numbers: hit points run from 37 to 86, hearts cycle through
    // 1, 2, 3, and damage runs from 120 to 337.
    player.HP = 37 + index * 7;
    player.MaxHP = 100;
    player.Hearts = 1 + index % 3;
    player.MaxHearts = 3;
    player.Rage = index * 12;
    player.State = "active";
    player.UltReady = index == 3;
    player.Shielded = index % 2 == 0;
    player.Burned = index == 5;
    player.Kills = index;
    player.DamageDealt = 120 + index * 31;
    player.ColorIndex = index;
    // One player alone gets this text, so the message holds players both with and without the
    // optional key.
    if (index == 2) player.NearMoundKind = "green";
    snap.Players.push_back(player);
  }
  for (int index = 0; index < 30; ++index) {
    // Braces evaluate their items from left to right, which fixes the order of the four draws;
    // ordinary function arguments would leave it to the compiler. Owners wrap after eight, so
    // projectile 9 belongs to "controller-1001", and indexes 0, 9, 18 and 27 are ultimates.
    snap.Projectiles.push_back(types::ProjectileView{
        "p" + std::to_string(4000 + index), snap.Players[index % 8].ID, elements[index % 10],
        arenaX(random), arenaY(random), speed(random), speed(random), 11.5, index % 9 == 0});
  }
  const char* kinds[] = {"berry", "rage_orb", "shield_star"};
  for (int index = 0; index < 3; ++index) {
    snap.Pickups.push_back(types::PickupView{"pk" + std::to_string(80 + index), kinds[index],
                                             arenaX(random), arenaY(random)});
  }
  for (int index = 0; index < 40; ++index) {
    // Every fourth event, from index 0, is a knock-out with value 0, and the other thirty are hits
    // worth 12. The mix matters to the message size, since a zero value can be left out of the
    // JSON.
    snap.RecentEvents.push_back(types::ArenaEvent{
        9000 + index, index % 4 ? "damage" : "ko", index % 4 ? "-12" : "KO!", elements[index % 10],
        arenaX(random), arenaY(random), index % 4 ? 12 : 0});
  }
  snap.MatchNumber = 12;
  return snap;
}

}  // namespace types::testing
