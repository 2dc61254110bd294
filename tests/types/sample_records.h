// Records with every field set, shared by the writer and reader tests.
#pragma once

#include "types/records.h"

namespace types::testing {

// A boss-mode snapshot in the middle of a fight: every optional key is
// present, reals are non-integral, texts carry escapes and non-ASCII.
inline ArenaSnapshot BusySnapshot() {
  // Each value is picked to break a careless codec, so replacing one with a rounder value weakens
  // the tests that share this record.
  ArenaSnapshot snap;
  snap.Type = "ARENA_STATE";
  snap.HostName = "Den <PC> & \"Co\"";
  snap.Mode = "boss";
  snap.Phase = "fighting";
  snap.TimeLeftSec = 61;
  snap.CountdownSec = 0;
  snap.WinnerID = "p-1";
  snap.WinnerName = "Zoë";
  snap.WinnerSpecie = "boltail";
  // Needs all 17 significant digits to read back as the same double.
  snap.ScreenShake = 0.21666666666666667;
  snap.MagnetActive = true;
  snap.House = HouseView{640, 360.5, false, true};
  // The 1e-7 lies below the plain range and forces the exponent form inside a record.
  snap.Mounds = {
      MoundView{"m1", 560.25, 430, "brown", false, true},
      MoundView{"m2", 640, 1e-7, "green", true, false},
      MoundView{"m3", 720.125, 430, "red", false, false},
  };
  BossView boss;
  boss.ID = "boss_1";
  boss.Name = "GUARDIAN";
  boss.Specie = "illusionfox_vesper";
  boss.Element = "dragon";
  boss.X = 612.3456789;
  boss.Y = 301.1;
  boss.Z = 12.75;
  boss.FacingX = -0.7071067811865476;
  boss.FacingY = 0.7071067811865476;
  boss.HP = 1733;
  boss.MaxHP = 2400;
  boss.Scale = 1.5;
  boss.MushroomSec = 4.983333333333333;
  boss.FlowerSec = 0.016;
  boss.DiggingItem = "mushroom";
  boss.PetActive = true;
  boss.PetSpecie = "glimcub";
  boss.PetX = 580.5;
  boss.PetY = 320.25;
  boss.HitFlash = true;
  boss.ActionText = "NOVA BLAST!";
  snap.Boss = boss;

  PlayerView player;
  player.ID = "kid-7";
  player.Name = "Mia\n\u2028";
  player.Specie = "boltail";
  player.Element = "electric";
  player.X = 100.5;
  // One digit fewer would round this to 720.
  player.Y = 719.9999999999999;
  player.VX = -212.13203435596427;
  player.VY = 212.13203435596427;
  player.FacingX = 1;
  // Negative zero is written as -0, and only a comparison of bits or sign notices if the sign is
  // lost.
  player.FacingY = -0.0;
  player.HP = 64;
  player.MaxHP = 100;
  player.Hearts = 2;
  player.MaxHearts = 3;
  player.Rage = 100;
  player.State = "active";
  player.UltReady = true;
  player.Shielded = true;
  player.Slowed = true;
  player.Burned = true;
  player.MagnetPulled = true;
  player.HitFlash = true;
  player.Kills = 3;
  player.DamageDealt = 245;
  player.ColorIndex = 7;
  player.NearMoundKind = "green";
  // The list takes a copy, so the edits below shape only the second player.
  snap.Players = {player};
  player.ID = "kid-8";
  // The second player lacks this optional text, so a reader that carries over the first player's
  // value is caught.
  player.NearMoundKind.clear();
  player.MagnetPulled = false;
  snap.Players.push_back(player);

  snap.Projectiles = {ProjectileView{"p12", "kid-7", "fire", 300.3, 200.2, 520, -3.5e-8, 14, true}};
  snap.Pickups = {PickupView{"pk3", "rage_orb", 1279.9, 0.5}};
  // The first event has text and a value; the second has neither, so both keys are left out of its
  // JSON.
  snap.RecentEvents = {
      ArenaEvent{41, "damage", "-12", "fire", 610.5, 300.25, 12},
      ArenaEvent{42, "draw", "", "normal", 640, 360, 0},
  };
  // This is 2^53 + 1, which no double can hold: a path through double would turn it into
  // 9007199254740992.
  snap.MatchNumber = 9007199254740993;
  return snap;
}

}  // namespace types::testing
