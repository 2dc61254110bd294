// The snapshot: what it copies, the flags it derives, rounded times and the
// order of its lists.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::joinPlayers;
using testing_support::runFor;
using testing_support::runTicks;
using testing_support::startFight;
using testing_support::tickSeconds;
using Access = EngineTestAccess;

// Checks what Snapshot() reports against engine state that each test sets up on an engine of its
// own, so nothing carries over from one test to the next. Public calls such as JoinPlayer and
// SetMode build the scene, and Access then writes engine fields directly to reach exact values
// without playing up to them. Where no Step runs between such a write and the snapshot, timers and
// positions can be compared just as written; the tests about phases step the engine on purpose.
// This helper keeps the listed order of the players, which the join-order test depends on.
std::vector<std::string> playerIds(const types::ArenaSnapshot& snap) {
  std::vector<std::string> ids;
  for (const types::PlayerView& view : snap.Players) ids.push_back(view.ID);
  return ids;
}

// A fresh engine shows both clocks at 0, no boss and no players, yet the house and its three
// mounds are already in place.
TEST(SnapshotFresh, EmptyArenaWithHouseAndMounds) {
  ArenaEngine e("Den");
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.Type, "ARENA_STATE");
  EXPECT_EQ(snap.HostName, "Den");
  EXPECT_EQ(snap.Mode, "pvp");
  EXPECT_EQ(snap.Phase, "warm_up");
  EXPECT_EQ(snap.TimeLeftSec, 0);
  EXPECT_EQ(snap.CountdownSec, 0);
  EXPECT_TRUE(snap.WinnerID.empty());
  EXPECT_TRUE(snap.Players.empty());
  EXPECT_TRUE(snap.Projectiles.empty());
  EXPECT_TRUE(snap.Pickups.empty());
  EXPECT_TRUE(snap.RecentEvents.empty());
  EXPECT_FALSE(snap.Boss.has_value());
  EXPECT_FALSE(snap.MagnetActive);
  EXPECT_EQ(snap.MatchNumber, 0);
  // Ends the test here if the house is missing, since the lines below dereference it.
  ASSERT_TRUE(snap.House.has_value());
  EXPECT_DOUBLE_EQ(snap.House->X, 1192);
  EXPECT_DOUBLE_EQ(snap.House->Y, 638);
  EXPECT_TRUE(snap.House->Sleeping);
  EXPECT_FALSE(snap.House->Shaking);

  struct moundCase {
    const char* id;
    double x, y;
    const char* kind;
  };
  // These positions are offsets from the house: m2 is at 1192 - 42 = 1150 and 638 - 56 = 582.
  // Moving the house's starting place changes them and the near-mound cases further down.
  const moundCase mounds[] = {
      {"m1", 1124, 628, "brown"}, {"m2", 1150, 582, "green"}, {"m3", 1108, 668, "red"}};
  // The loop indexes three entries, so a shorter list has to end the test first.
  ASSERT_EQ(snap.Mounds.size(), 3u);
  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(snap.Mounds[index].ID, mounds[index].id);
    EXPECT_DOUBLE_EQ(snap.Mounds[index].X, mounds[index].x);
    EXPECT_DOUBLE_EQ(snap.Mounds[index].Y, mounds[index].y);
    EXPECT_EQ(snap.Mounds[index].Kind, mounds[index].kind);
    EXPECT_FALSE(snap.Mounds[index].Empty);
    EXPECT_FALSE(snap.Mounds[index].Digging);
  }
}

TEST(SnapshotPlayers, ListedInJoinOrderAndARejoinAfterLeavingComesLast) {
  ArenaEngine e("");
  // Enough ids that the hash map's order is unlikely to match by chance.
  const std::vector<std::string> ids = {"zed", "amy", "mo", "quinn", "bea", "kai", "lu", "ob"};
  for (const std::string& id : ids) e.JoinPlayer(id, id, "", "");
  // Vector equality compares the order as well as the ids.
  EXPECT_EQ(playerIds(e.Snapshot()), ids);

  // Leaving gives up the second place: amy comes back behind ob, and those who were behind her
  // move up, mo to index 1.
  e.LeavePlayer("amy");
  e.JoinPlayer("amy", "amy", "", "");
  // Rejoining while joined keeps the place.
  e.JoinPlayer("mo", "Mo again", "", "");
  const std::vector<std::string> expected = {"zed", "mo", "quinn", "bea", "kai", "lu", "ob", "amy"};
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(playerIds(snap), expected);
  EXPECT_EQ(snap.Players[1].Name, "Mo again");
}

TEST(SnapshotPlayers, CopiesFieldsAndDerivesFlags) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "Embercub", "fire");
  // A reference to the engine's own fighter, so later writes show up in the next snapshot without
  // a Step, which could change the timers and the position.
  fighter& kid = Access::player(e, "kid1");
  kid.x = 321.5;
  kid.y = 222.25;
  kid.vx = -3;
  kid.vy = 4;
  kid.facingX = 0;
  kid.facingY = -1;
  kid.hp = 55;
  kid.hearts = 2;
  // One below the 100 at which UltReady turns true further down, so the two values pin the
  // threshold.
  kid.rage = 99;
  kid.state = "active";
  kid.kills = 4;
  kid.damageDealt = 77;
  kid.magnetPulled = true;

  // Copied by value because the snapshot is a temporary; a reference from at(0) would dangle after
  // this statement.
  types::PlayerView view = e.Snapshot().Players.at(0);
  EXPECT_EQ(view.ID, "kid1");
  EXPECT_EQ(view.Name, "Ann");
  // Joined as "Embercub": the species is published in lower case.
  EXPECT_EQ(view.Specie, "embercub");
  EXPECT_EQ(view.Element, "fire");
  EXPECT_DOUBLE_EQ(view.X, 321.5);
  EXPECT_DOUBLE_EQ(view.Y, 222.25);
  EXPECT_DOUBLE_EQ(view.VX, -3);
  EXPECT_DOUBLE_EQ(view.VY, 4);
  EXPECT_DOUBLE_EQ(view.FacingY, -1);
  EXPECT_EQ(view.HP, 55);
  EXPECT_EQ(view.MaxHP, 100);
  EXPECT_EQ(view.Hearts, 2);
  EXPECT_EQ(view.MaxHearts, 3);
  EXPECT_EQ(view.Rage, 99);
  EXPECT_EQ(view.State, "active");
  EXPECT_EQ(view.Kills, 4);
  EXPECT_EQ(view.DamageDealt, 77);
  EXPECT_EQ(view.ColorIndex, 0);
  EXPECT_TRUE(view.MagnetPulled);
  EXPECT_FALSE(view.UltReady);
  EXPECT_FALSE(view.Shielded);
  EXPECT_FALSE(view.Slowed);
  EXPECT_FALSE(view.Burned);
  EXPECT_FALSE(view.HitFlash);

  kid.rage = 100;
  // However little time is left, a timer above zero sets its flag; 0.01 s would show as off if it
  // were rounded to whole seconds first.
  kid.shieldTimer = 0.01;
  kid.slowTimer = 0.01;
  kid.burnTimer = 0.01;
  kid.hitFlashTimer = 0.01;
  view = e.Snapshot().Players.at(0);
  EXPECT_TRUE(view.UltReady);
  EXPECT_TRUE(view.Shielded);
  EXPECT_TRUE(view.Slowed);
  EXPECT_TRUE(view.Burned);
  EXPECT_TRUE(view.HitFlash);

  // Timers that ran slightly below zero count as over.
  kid.shieldTimer = -0.004;
  // The flag has to test for above zero, not for unequal to zero, or an overshot timer would leave
  // the shield showing.
  EXPECT_FALSE(e.Snapshot().Players.at(0).Shielded);
}

TEST(SnapshotPlayers, MagnetActiveWhenAnyListedPlayerIsPulled) {
  ArenaEngine e("");
  joinPlayers(e, 3);
  EXPECT_FALSE(e.Snapshot().MagnetActive);
  // Pulls the last of three players, so a check that looked at the first one alone would fail.
  Access::player(e, "kid3").magnetPulled = true;
  EXPECT_TRUE(e.Snapshot().MagnetActive);
}

// The first mound in list order that is within reach and not growing back wins, not the nearest.
// Standing on m3 still gives "brown", because m1 at 43.1 is inside the reach of 44 and comes
// earlier. The reach includes its limit: 44 counts and 44.01 does not. A running digging cooldown
// gives an empty kind even on top of a mound.
TEST(SnapshotPlayers, NearMoundKindNamesTheMoundAnAttackWouldDig) {
  // m1 (1124, 628) and m2 (1150, 582) are 52.8 apart, so their midpoint is
  // within reach of both; m3 (1108, 668) lies 43.1 from m1.
  struct nearCase {
    const char* what;
    double x, y;
    double digCD;
    double m1Respawn;
    const char* expected;
  };
  const nearCase cases[] = {
      {"on m1", 1124, 628, 0, 0, "brown"},
      {"44 from m1", 1124 + 44, 628, 0, 0, "brown"},
      {"just out of reach", 1124 + 44.01, 628, 0, 0, ""},
      {"between m1 and m2: m1 first", 1137, 605, 0, 0, "brown"},
      {"between, m1 dug out", 1137, 605, 0, 3, "green"},
      {"on m1 while it grows back: m3 is in reach", 1124, 628, 0, 3, "red"},
      {"on m2 while m1 grows back", 1150, 582, 0, 3, "green"},
      {"beside m3 only", 1100, 680, 0, 0, "red"},
      {"on m3, m1 also in reach", 1108, 668, 0, 0, "brown"},
      {"digging cooldown running", 1124, 628, 2, 0, ""},
      {"far away", 640, 360, 0, 0, ""},
  };
  for (const nearCase& c : cases) {
    ArenaEngine e("");
    e.JoinPlayer("kid1", "Ann", "", "");
    fighter& kid = Access::player(e, "kid1");
    // Placed directly and never stepped, so no movement or collision shifts the player off the
    // exact distance under test.
    kid.x = c.x;
    kid.y = c.y;
    kid.digCD = c.digCD;
    // A timer above zero takes m1 out of the choice, which lets the later mounds show; 0 leaves it
    // diggable.
    Access::mound(e, 0).respawnTimer = c.m1Respawn;
    EXPECT_EQ(e.Snapshot().Players.at(0).NearMoundKind, c.expected) << c.what;
  }
}

// Both the published mound positions and the reach check must use the house's current place;
// mounds fixed at their starting positions would leave this player out of reach.
TEST(SnapshotPlayers, NearMoundFollowsAMovedHouse) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  Access::house(e).x = 600;
  Access::house(e).y = 400;
  fighter& kid = Access::player(e, "kid1");
  // The offset of m2 from the house, (-42, -56), which puts the player exactly on it at (558,
  // 344).
  kid.x = 600 - 42;
  kid.y = 400 - 56;
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.Players.at(0).NearMoundKind, "green");
  EXPECT_DOUBLE_EQ(snap.Mounds[1].X, 558);
  EXPECT_DOUBLE_EQ(snap.Mounds[1].Y, 344);
}

TEST(SnapshotTimes, FightAndCountdownSecondsAreRoundedUp) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  // Collects each countdown value once as it changes. The expected 3, 2, 1 therefore also rules
  // out a 4 at the start, a 0 at the end and a value that comes back.
  std::vector<int64_t> countdownShown;
  while (Access::phase(e) == "countdown") {
    const types::ArenaSnapshot snap = e.Snapshot();
    EXPECT_EQ(snap.TimeLeftSec, 0);
    if (countdownShown.empty() || countdownShown.back() != snap.CountdownSec) {
      countdownShown.push_back(snap.CountdownSec);
    }
    e.Step(tickSeconds);
  }
  EXPECT_EQ(countdownShown, (std::vector<int64_t>{3, 2, 1}));

  // The loop ended on the step that began the fight, so the full 90 seconds are still shown.
  // Rounding up keeps 89.01 at 90, gives 89 for exactly 89, and shows 1 for 0.2, so the clock does
  // not read 0 while time remains.
  types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.TimeLeftSec, 90);
  EXPECT_EQ(snap.CountdownSec, 0);
  EXPECT_EQ(snap.MatchNumber, 1);
  Access::phaseTimer(e) = 89.01;
  EXPECT_EQ(e.Snapshot().TimeLeftSec, 90);
  Access::phaseTimer(e) = 89;
  EXPECT_EQ(e.Snapshot().TimeLeftSec, 89);
  Access::phaseTimer(e) = 0.2;
  EXPECT_EQ(e.Snapshot().TimeLeftSec, 1);

  // With one of the two fighters knocked out, the next step ends the match. Both clocks then read
  // 0 although the end screen still has seconds to run.
  Access::player(e, "kid1").state = "ko";
  e.Step(tickSeconds);
  ASSERT_EQ(Access::phase(e), "ended");
  snap = e.Snapshot();
  EXPECT_EQ(snap.TimeLeftSec, 0);
  EXPECT_EQ(snap.CountdownSec, 0);
}

TEST(SnapshotWinner, WinnerStaysThroughTheEndScreenAndWarmUpUntilTheNextCountdown) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  // Setting the state is not enough by itself: the winner is read after the step that notices one
  // fighter is left.
  Access::player(e, "kid1").state = "ko";
  e.Step(tickSeconds);
  types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.Phase, "ended");
  EXPECT_EQ(snap.WinnerID, "kid2");
  EXPECT_EQ(snap.WinnerName, "Kid2");
  EXPECT_EQ(snap.WinnerSpecie, "sparkit");

  // One player leaves: the end screen gives way to the warm-up.
  e.LeavePlayer("kid1");
  // Just past the end screen, which the boss test below still finds running after 4.9 seconds.
  runFor(e, 5.1);
  snap = e.Snapshot();
  EXPECT_EQ(snap.Phase, "warm_up");
  EXPECT_EQ(snap.WinnerID, "kid2");

  // The join itself starts the countdown, as kid2 is still there, and clears the winner's id, name
  // and species; no Step is needed in between.
  e.JoinPlayer("kid3", "Kid3", "", "");
  snap = e.Snapshot();
  EXPECT_EQ(snap.Phase, "countdown");
  EXPECT_TRUE(snap.WinnerID.empty());
  EXPECT_TRUE(snap.WinnerName.empty());
  EXPECT_TRUE(snap.WinnerSpecie.empty());
}

TEST(SnapshotBoss, BossViewCopiesTheBossAndScalesWithTheMushroom) {
  ArenaEngine e("");
  e.SetMode("boss");
  // SetMode must come first, since a fresh engine has no boss to dereference.
  bossFighter& b = *Access::boss(e);
  b.x = 500;
  b.y = 300;
  b.z = 12;
  b.facingX = 0;
  b.facingY = 1;
  b.hp = 100;
  b.flowerTimer = 20;
  b.digTarget = "flower";
  b.actionText = "GETTING POWER!";
  b.hitFlashTimer = 0.1;

  types::ArenaSnapshot snap = e.Snapshot();
  ASSERT_TRUE(snap.Boss.has_value());
  // Refers into snap, so it is used before snap is assigned again; later checks go through
  // snap.Boss.
  const types::BossView& view = *snap.Boss;
  EXPECT_EQ(view.ID, "boss_1");
  EXPECT_EQ(view.Name, "GUARDIAN");
  EXPECT_EQ(view.Specie, "illusionfox_vesper");
  EXPECT_EQ(view.Element, "dragon");
  EXPECT_DOUBLE_EQ(view.X, 500);
  EXPECT_DOUBLE_EQ(view.Y, 300);
  EXPECT_DOUBLE_EQ(view.Z, 12);
  EXPECT_DOUBLE_EQ(view.FacingY, 1);
  EXPECT_EQ(view.HP, 100);
  EXPECT_EQ(view.MaxHP, 240);
  // The running flower timer leaves the scale at 1; the mushroom timer is what changes it.
  EXPECT_DOUBLE_EQ(view.Scale, 1);
  EXPECT_DOUBLE_EQ(view.MushroomSec, 0);
  EXPECT_DOUBLE_EQ(view.FlowerSec, 20);
  EXPECT_EQ(view.DiggingItem, "flower");
  EXPECT_TRUE(view.PetActive);
  EXPECT_EQ(view.PetSpecie, "glimcub");
  // The pet stands at an offset of 98 and 76 from the boss: 500 + 98 = 598 and 300 + 76 = 376.
  EXPECT_DOUBLE_EQ(view.PetX, 598);
  EXPECT_DOUBLE_EQ(view.PetY, 376);
  EXPECT_TRUE(view.HitFlash);
  EXPECT_EQ(view.ActionText, "GETTING POWER!");
  // The house sleeps in a fresh pvp arena and is awake in boss mode.
  EXPECT_FALSE(snap.House->Sleeping);

  // Half a second left gives a scale of 1.5, and a timer at 0 puts it back to 1 in the very next
  // snapshot.
  b.mushroomTimer = 0.5;
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Boss->Scale, 1.5);
  EXPECT_DOUBLE_EQ(snap.Boss->MushroomSec, 0.5);
  b.mushroomTimer = 0;
  EXPECT_DOUBLE_EQ(e.Snapshot().Boss->Scale, 1);
}

TEST(SnapshotBoss, DefeatedBossIsShownUntilTheEndScreenRunsOut) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  e.SetMode("boss");
  startFight(e);
  // Zero health takes effect at the next step, which ends the match but keeps the boss in the
  // snapshot with 0 HP.
  Access::boss(e)->hp = 0;
  e.Step(tickSeconds);
  ASSERT_EQ(Access::phase(e), "ended");
  runFor(e, 4.9);
  ASSERT_TRUE(e.Snapshot().Boss.has_value());
  EXPECT_EQ(e.Snapshot().Boss->HP, 0);
  // 4.9 + 0.2 seconds passes the end of the end screen, when the mode falls back to pvp and the
  // boss goes with it.
  runFor(e, 0.2);
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.Mode, "pvp");
  EXPECT_FALSE(snap.Boss.has_value());
}

TEST(SnapshotArena, ProjectilesPickupsMoundsAndHouseAreCopiedInOrder) {
  ArenaEngine e("");
  // Pushed straight into the engine's lists and not stepped, so the projectiles have not moved by
  // their velocity when they are compared.
  Access::projectiles(e).push_back(
      projectile{"p1", "kid1", "fire", 10, 20, 30, 40, 14, 14, 160, 1, false, {}});
  Access::projectiles(e).push_back(
      projectile{"u2", "kid2", "ice", 50, 60, 70, 80, 34, 38, 340, 1, true, {}});
  Access::pickups(e).push_back(pickup{"pk1", "berry", 200, 210, 16});
  Access::pickups(e).push_back(pickup{"pk2", "shield_star", 300, 310, 16});
  // Each mound gets a different timer, which shows that the flags are separate: respawnTimer sets
  // Empty without Digging, and diggingTimer sets Digging.
  Access::mound(e, 1).respawnTimer = 5;
  Access::mound(e, 2).diggingTimer = 0.3;
  Access::house(e).shakeTimer = 0.2;
  Access::screenShake(e) = 0.35;

  const types::ArenaSnapshot snap = e.Snapshot();
  ASSERT_EQ(snap.Projectiles.size(), 2u);
  const types::ProjectileView& first = snap.Projectiles[0];
  EXPECT_EQ(first.ID, "p1");
  EXPECT_EQ(first.OwnerID, "kid1");
  EXPECT_EQ(first.Element, "fire");
  EXPECT_DOUBLE_EQ(first.X, 10);
  EXPECT_DOUBLE_EQ(first.Y, 20);
  EXPECT_DOUBLE_EQ(first.VX, 30);
  EXPECT_DOUBLE_EQ(first.VY, 40);
  EXPECT_DOUBLE_EQ(first.Radius, 14);
  EXPECT_FALSE(first.IsUltimate);
  EXPECT_EQ(snap.Projectiles[1].ID, "u2");
  EXPECT_TRUE(snap.Projectiles[1].IsUltimate);

  ASSERT_EQ(snap.Pickups.size(), 2u);
  EXPECT_EQ(snap.Pickups[0].ID, "pk1");
  EXPECT_EQ(snap.Pickups[0].Kind, "berry");
  EXPECT_DOUBLE_EQ(snap.Pickups[0].X, 200);
  EXPECT_DOUBLE_EQ(snap.Pickups[0].Y, 210);
  EXPECT_EQ(snap.Pickups[1].Kind, "shield_star");

  EXPECT_FALSE(snap.Mounds[0].Empty);
  EXPECT_TRUE(snap.Mounds[1].Empty);
  EXPECT_FALSE(snap.Mounds[1].Digging);
  EXPECT_TRUE(snap.Mounds[2].Digging);
  EXPECT_TRUE(snap.House->Shaking);
  EXPECT_DOUBLE_EQ(snap.ScreenShake, 0.35);
}

TEST(SnapshotArena, RecentEventsAreTheWholeLogOldestFirst) {
  ArenaEngine e("");
  // The log holds 40 events, so 45 emitted ones push out the oldest 45 - 40 = 5 and number 6
  // becomes the front. Ids count from 1 in a new engine, which is why id and text agree.
  for (int number = 1; number <= 45; ++number) {
    Access::emit(e, "pickup", "+" + std::to_string(number), "grass", 1, 2, number);
  }
  const types::ArenaSnapshot snap = e.Snapshot();
  ASSERT_EQ(snap.RecentEvents.size(), 40u);
  EXPECT_EQ(snap.RecentEvents.front().ID, 6);
  EXPECT_EQ(snap.RecentEvents.front().Text, "+6");
  EXPECT_EQ(snap.RecentEvents.back().ID, 45);
  EXPECT_EQ(snap.RecentEvents.back().Kind, "pickup");
  EXPECT_EQ(snap.RecentEvents.back().Element, "grass");
}

TEST(SnapshotArena, PublishedRealsStayFiniteWhateverTheInput) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  ArenaEngine e("");
  joinPlayers(e, 3);
  // Besides NaN and infinity, these include finite values that break a plain length calculation:
  // 1e308 overflows when squared, and 1e-320 squares to 0, which would then be divided by.
  e.SetMoveInput("kid1", nan, inf);
  e.SetMoveInput("kid2", -inf, 1e308);
  e.SetMoveInput("kid3", 1e-320, nan);
  // Bad step lengths must not reach timers or positions either, so they come before the fight that
  // is checked.
  e.Step(nan);
  e.Step(inf);
  startFight(e);
  runFor(e, 2);
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_TRUE(std::isfinite(snap.ScreenShake));
  for (const types::PlayerView& view : snap.Players) {
    for (double value : {view.X, view.Y, view.VX, view.VY, view.FacingX, view.FacingY}) {
      EXPECT_TRUE(std::isfinite(value)) << view.ID;
    }
    // Facing must stay a unit vector, which catches a finite but zero direction that the check
    // above would let through.
    EXPECT_NEAR(std::hypot(view.FacingX, view.FacingY), 1, 1e-9) << view.ID;
  }
}

}  // namespace
}  // namespace engine
