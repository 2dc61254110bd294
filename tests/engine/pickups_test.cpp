// Pickups, digging the dirt mounds for loot, and moving the mounds.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOf;
using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::moundAt;
using testing_support::place;
using testing_support::startFight;
using A = EngineTestAccess;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

pickup& lay(ArenaEngine& e, std::string_view kind, double x, double y, double life = 16) {
  pickup& p = A::pickups(e).emplace_back();
  p.id = "pk" + std::to_string(A::pickups(e).size());
  p.kind = kind;
  p.x = x;
  p.y = y;
  p.life = life;
  return p;
}

// Where a fighter digs the given mound: on it, except for m3, which lies
// 43.1 from m1 and so is dug from its far side (m1 comes first in order).
vec2 digSpot(ArenaEngine& e, std::size_t index) {
  vec2 at = moundAt(e, index);
  if (index == 2) {
    at.x -= 20;
    at.y += 10;
  }
  return at;
}

// Two players in a pvp fight, parked far from each other and the pickups.
class Field : public ::testing::Test {
 protected:
  void SetUp() override {
    joinPlayers(e, 2);
    startFight(e);
    place(e, "kid1", 200, 200);
    place(e, "kid2", 200, 600);
  }
  ArenaEngine e{"Test"};
};

// ---- pickups ----

TEST_F(Field, ASpawnDrawsKindThenXThenYAndStopsAtThree) {
  const std::vector<std::string> kinds{"berry", "rage_orb", "shield_star"};
  for (int number = 1; number <= 3; ++number) {
    randomSource expected = A::rng(e);
    const auto kind = expected.uniformInt(0, 3);
    const double x = 136 + 1008 * expected.uniformReal();
    const double y = 106 + 508 * expected.uniformReal();
    A::spawnPickup(e);
    ASSERT_EQ(A::pickups(e).size(), static_cast<std::size_t>(number));
    const pickup& p = A::pickups(e).back();
    EXPECT_EQ(p.id, "pk" + std::to_string(number));
    EXPECT_EQ(p.kind, kinds[static_cast<std::size_t>(kind)]);
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_GE(p.x, 136);
    EXPECT_LT(p.x, 1144);
    EXPECT_GE(p.y, 106);
    EXPECT_LT(p.y, 614);
    EXPECT_DOUBLE_EQ(p.life, 16);
  }
  // Full: nothing is added and no number is drawn.
  randomSource untouched = A::rng(e);
  A::spawnPickup(e);
  EXPECT_EQ(A::pickups(e).size(), 3u);
  EXPECT_EQ(A::rng(e).uniformInt(0, 1000000), untouched.uniformInt(0, 1000000));
  EXPECT_TRUE(eventsOfKind(e, "pickup").empty());
}

TEST_F(Field, CollectingEachKindAppliesItsEffectAndAnnouncesIt) {
  struct row {
    const char* kind;
    const char* text;
    const char* element;
    int64_t value;
    int64_t hpAfter, rageAfter;
    double shieldAfter;
  };
  // From 95 hit points, 70 fury and 1 s of shield: capped or overwritten,
  // while the event still names the full amount.
  const row rows[] = {
      {"berry", "+30 HP", "grass", 30, 100, 70, 1},
      {"rage_orb", "+FURY!", "electric", 45, 95, 100, 1},
      {"shield_star", "SHIELD!", "ice", 3, 95, 70, 3.5},
  };
  fighter& kid = A::player(e, "kid1");
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    kid.hp = 95;
    kid.rage = 70;
    kid.shieldTimer = 1;
    lay(e, r.kind, 230, 210);
    A::stepPickups(e, 0.016);
    EXPECT_TRUE(A::pickups(e).empty());
    EXPECT_EQ(kid.hp, r.hpAfter);
    EXPECT_EQ(kid.rage, r.rageAfter);
    EXPECT_DOUBLE_EQ(kid.shieldTimer, r.shieldAfter);
    const types::ArenaEvent last = eventsOf(e).back();
    EXPECT_EQ(last.Kind, "pickup");
    EXPECT_EQ(last.Text, r.text);
    EXPECT_EQ(last.Element, r.element);
    EXPECT_EQ(last.Value, r.value);
    EXPECT_DOUBLE_EQ(last.X, 230);
    EXPECT_DOUBLE_EQ(last.Y, 210);
  }

  // An unknown kind is still picked up, to no effect.
  const std::size_t eventsBefore = eventsOf(e).size();
  lay(e, "mystery", 230, 210);
  A::stepPickups(e, 0.016);
  EXPECT_TRUE(A::pickups(e).empty());
  EXPECT_EQ(eventsOf(e).size(), eventsBefore);
}

TEST_F(Field, ReachLifeAndOutOfPlayDecideWhetherAPickupIsTaken) {
  lay(e, "berry", 252, 200);         // exactly 52 from kid1: taken
  lay(e, "berry", 252.01, 600);      // just beyond kid2's reach: stays
  lay(e, "berry", 200, 210, 0.016);  // its life runs out on this tick: gone untaken
  A::player(e, "kid1").hp = 50;
  A::stepPickups(e, 0.016);
  ASSERT_EQ(A::pickups(e).size(), 1u);
  EXPECT_EQ(A::pickups(e)[0].id, "pk2");
  EXPECT_EQ(A::player(e, "kid1").hp, 80);  // only one berry reached it

  A::player(e, "kid2").state = "respawning";
  A::pickups(e)[0].x = 200;
  A::stepPickups(e, 0.016);
  EXPECT_EQ(A::pickups(e).size(), 1u);
}

TEST_F(Field, SurvivingPickupsKeepTheirOrder) {
  lay(e, "berry", 600, 300);
  lay(e, "berry", 200, 200);  // under kid1
  lay(e, "rage_orb", 700, 300);
  A::stepPickups(e, 0.016);
  ASSERT_EQ(A::pickups(e).size(), 2u);
  EXPECT_EQ(A::pickups(e)[0].id, "pk1");
  EXPECT_EQ(A::pickups(e)[1].id, "pk3");
}

TEST_F(Field, TwoFightersOnOnePickupGiveItToTheFirstVisited) {
  place(e, "kid2", 200, 200);
  A::player(e, "kid1").hp = 50;
  A::player(e, "kid2").hp = 50;
  lay(e, "berry", 200, 200);
  std::string first;
  for (const auto& [id, f] : A::players(e)) {
    if (first.empty()) first = id;
  }
  A::stepPickups(e, 0.016);
  EXPECT_EQ(eventsOfKind(e, "pickup").size(), 1u);
  EXPECT_EQ(A::player(e, first).hp, 80);
  EXPECT_EQ(A::player(e, first == "kid1" ? "kid2" : "kid1").hp, 50);
}

// ---- digging ----

// A boss fight: the house is awake, so digs draw no wake-up chance.
class Digging : public ::testing::Test {
 protected:
  void SetUp() override {
    joinPlayers(e, 2);
    e.SetMode("boss");
    startFight(e);
    place(e, "kid2", 200, 600);
  }
  fighter& standOn(std::size_t moundIndex) {
    const vec2 at = digSpot(e, moundIndex);
    fighter& kid = place(e, "kid1", at.x, at.y);
    kid.attackCD = 0;
    kid.digCD = 0;
    return kid;
  }
  ArenaEngine e{"Test"};
};

TEST_F(Digging, EachMoundGivesTheLootOfItsColour) {
  struct row {
    std::size_t mound;
    const char* specie;
    const char* eventKind;
    const char* text;
    const char* element;
    int64_t value;
    const char* specieAfter;
    int64_t hpAfter, rageAfter;
    double shieldAfter;
  };
  const row rows[] = {
      {0, "sparkit", "pickup", "\u26A1 +FURY!", "electric", 55, "sparkit", 50, 65, 0},
      {1, "sparkit", "pickup", "\U0001F48A +40 HP!", "grass", 40, "sparkit", 90, 10, 0},
      {2, "sparkit", "ultimate", "\U0001F48E EVOLVED!", "normal", 0, "boltail", 75, 10, 2.5},
      {2, "thundermaw", "pickup", "\U0001F48E MAX FURY!", "electric", 100, "thundermaw", 50, 100,
       3},
      {2, "someone_new", "pickup", "\U0001F48E MAX FURY!", "electric", 100, "someone_new", 50, 100,
       3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "m" << r.mound + 1 << " " << r.specie);
    for (dirtMound& m : A::mounds(e)) m.respawnTimer = 0;
    fighter& kid = standOn(r.mound);
    kid.specie = r.specie;
    kid.hp = 50;
    kid.rage = 10;
    kid.shieldTimer = 0;
    A::projectiles(e).clear();
    ASSERT_TRUE(e.TriggerAttack("kid1"));
    EXPECT_TRUE(A::projectiles(e).empty());
    EXPECT_EQ(kid.specie, r.specieAfter);
    EXPECT_EQ(kid.hp, r.hpAfter);
    EXPECT_EQ(kid.rage, r.rageAfter);
    EXPECT_DOUBLE_EQ(kid.shieldTimer, r.shieldAfter);
    EXPECT_DOUBLE_EQ(kid.digCD, 10);
    EXPECT_DOUBLE_EQ(kid.attackCD, 0.35);
    const dirtMound& m = A::mound(e, r.mound);
    EXPECT_DOUBLE_EQ(m.diggingTimer, 0.5);
    EXPECT_DOUBLE_EQ(m.respawnTimer, 14);
    const types::ArenaEvent last = eventsOf(e).back();
    EXPECT_EQ(last.Kind, r.eventKind);
    EXPECT_EQ(last.Text, r.text);
    EXPECT_EQ(last.Element, r.element);
    EXPECT_EQ(last.Value, r.value);
    EXPECT_DOUBLE_EQ(last.X, moundAt(e, r.mound).x);
    EXPECT_DOUBLE_EQ(last.Y, moundAt(e, r.mound).y - 32);
  }
}

TEST_F(Digging, LootIsCappedAtFullHealthAndFullFury) {
  fighter& kid = standOn(0);
  kid.rage = 80;
  A::excavatePlayerLoot(e, "kid1", "brown", 0, 0);
  EXPECT_EQ(kid.rage, 100);
  kid.hp = 90;
  A::excavatePlayerLoot(e, "kid1", "green", 0, 0);
  EXPECT_EQ(kid.hp, 100);
  kid.hp = 90;
  A::excavatePlayerLoot(e, "kid1", "red", 0, 0);  // sparkit evolves
  EXPECT_EQ(kid.hp, 100);
  EXPECT_EQ(kid.maxHP, 100);
  EXPECT_EQ(kid.element, "normal");
}

TEST_F(Digging, ARunningDigCooldownOrAnEmptyMoundMeansAShot) {
  fighter& kid = standOn(0);
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  testing_support::runFor(e, 5);
  // Five seconds later, at the full green mound: the dig cooldown still runs.
  const vec2 green = moundAt(e, 1);
  kid.x = green.x;
  kid.y = green.y;
  kid.attackCD = 0;
  kid.stunTimer = 0;
  A::projectiles(e).clear();
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_EQ(A::projectiles(e).size(), 1u);
  EXPECT_DOUBLE_EQ(A::mound(e, 1).respawnTimer, 0);

  // An empty mound cannot be dug even once the cooldown is over.
  A::projectiles(e).clear();
  kid.attackCD = 0;
  kid.digCD = 0;
  A::mound(e, 1).respawnTimer = 3;
  const vec2 far = {green.x - 200, green.y - 200};
  A::mound(e, 0).offsetX = far.x - A::house(e).x;  // m1 out of reach
  A::mound(e, 0).offsetY = far.y - A::house(e).y;
  A::mound(e, 2).respawnTimer = 3;
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_EQ(A::projectiles(e).size(), 1u);
}

// Digging beside the sleeping house in a pvp fight.
class DigWakeUp : public ::testing::Test {
 protected:
  void SetUp() override {
    joinPlayers(e, 2);
    startFight(e);
    place(e, "kid2", 200, 600);
  }
  // Puts the house back to sleep and the fighter on a fresh mound.
  void resetAt(std::size_t moundIndex) {
    A::mode(e) = "pvp";
    A::boss(e).reset();
    A::house(e).sleeping = true;
    for (dirtMound& m : A::mounds(e)) m.respawnTimer = 0;
    const vec2 at = digSpot(e, moundIndex);
    fighter& kid = place(e, "kid1", at.x, at.y);
    kid.attackCD = 0;
    kid.digCD = 0;
  }
  ArenaEngine e{"Test"};
};

TEST_F(DigWakeUp, TheFrontMoundAlwaysWakesTheBoss) {
  resetAt(0);
  randomSource untouched = A::rng(e);
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_EQ(A::rng(e).uniformInt(0, 1000000), untouched.uniformInt(0, 1000000));  // no draw
  EXPECT_EQ(A::mode(e), "boss");
  const houseState& house = A::house(e);
  EXPECT_FALSE(house.sleeping);
  EXPECT_DOUBLE_EQ(house.shakeTimer, 0.7);
  ASSERT_TRUE(A::boss(e));
  const bossFighter& b = *A::boss(e);
  EXPECT_DOUBLE_EQ(b.x, house.x - 65);
  EXPECT_DOUBLE_EQ(b.y, house.y - 35);
  EXPECT_DOUBLE_EQ(b.vz, 320);
  EXPECT_EQ(b.aiState, "fight");
  EXPECT_FALSE(b.petActive);
  EXPECT_EQ(b.actionText, "THIEF IN MY YARD!");
  EXPECT_DOUBLE_EQ(b.actionTimer, 2.2);
  const types::ArenaEvent last = eventsOf(e).back();
  EXPECT_EQ(last.Kind, "ultimate");
  EXPECT_EQ(last.Text, "THIEF IN MY YARD!");
  EXPECT_EQ(last.Element, "dragon");
  EXPECT_DOUBLE_EQ(last.X, house.x);
  EXPECT_DOUBLE_EQ(last.Y, house.y - 50);
  EXPECT_EQ(A::phase(e), "fighting");  // the match goes on under boss rules

  // Awake, the house draws nothing for later digs.
  A::mound(e, 1).respawnTimer = 0;
  const vec2 green = moundAt(e, 1);
  place(e, "kid1", green.x, green.y);
  A::player(e, "kid1").attackCD = 0;
  A::player(e, "kid1").digCD = 0;
  untouched = A::rng(e);
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_EQ(A::rng(e).uniformInt(0, 1000000), untouched.uniformInt(0, 1000000));
}

TEST_F(DigWakeUp, TheOtherMoundsWakeItOneTimeInFour) {
  for (std::size_t moundIndex : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(moundIndex);
    int wakes = 0;
    constexpr int digs = 400;
    for (int dig = 0; dig < digs; ++dig) {
      resetAt(moundIndex);
      randomSource expected = A::rng(e);
      const bool shouldWake = expected.uniformInt(0, 4) == 0;
      ASSERT_TRUE(e.TriggerAttack("kid1"));
      ASSERT_EQ(A::mode(e) == "boss", shouldWake) << "dig " << dig;
      if (shouldWake) ++wakes;
    }
    EXPECT_GT(wakes, digs / 4 - 40);
    EXPECT_LT(wakes, digs / 4 + 40);
  }
}

// ---- moving mounds ----

TEST(MoveMound, ClampsToTheWallsFollowsTheHouseAndIgnoresNaN) {
  ArenaEngine e("Test");
  e.MoveMound("m2", 0, 0);
  types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[1].X, 46);
  EXPECT_DOUBLE_EQ(snap.Mounds[1].Y, 46);
  e.MoveHouse(1000, 700);  // from (1192, 638); y is clamped to 665
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[0].X, 1000 - 68);
  EXPECT_DOUBLE_EQ(snap.Mounds[0].Y, 665 - 10);
  EXPECT_DOUBLE_EQ(snap.Mounds[2].Y, 674);  // 665 + 30 stays inside

  e.MoveMound("m3", inf, -inf);
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[2].X, 1234);
  EXPECT_DOUBLE_EQ(snap.Mounds[2].Y, 46);

  A::mound(e, 0).respawnTimer = 5;
  e.MoveMound("m1", nan, 300);
  e.MoveMound("m1", 300, nan);
  e.MoveMound("m9", 300, 300);
  e.MoveMound("M1", 300, 300);  // ids are exact
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[0].X, 1000 - 68);
  EXPECT_DOUBLE_EQ(snap.Mounds[0].Y, 665 - 10);
  e.MoveMound("m1", 300, 310);
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[0].X, 300);
  EXPECT_DOUBLE_EQ(snap.Mounds[0].Y, 310);
  EXPECT_EQ(snap.Mounds[0].Kind, "brown");
  EXPECT_TRUE(snap.Mounds[0].Empty);  // timers untouched
}

TEST(MoveMound, AHouseNearTheWallsKeepsEveryMoundInsideAndDiggable) {
  ArenaEngine e("Test");
  e.MoveMound("m2", 100, 100);  // 1092 left and 538 above the house
  e.MoveHouse(0, 0);            // the house at (55, 55)
  types::ArenaSnapshot snap = e.Snapshot();
  for (const types::MoundView& m : snap.Mounds) {
    EXPECT_GE(m.X, 46) << m.ID;
    EXPECT_LE(m.X, 1234) << m.ID;
    EXPECT_GE(m.Y, 46) << m.ID;
    EXPECT_LE(m.Y, 674) << m.ID;
  }
  // A mound pushed against the wall is dug where it is shown.
  e.JoinPlayer("kid1", "Ann", "sparkit", "");
  place(e, "kid1", snap.Mounds[0].X, snap.Mounds[0].Y);
  EXPECT_EQ(e.Snapshot().Players[0].NearMoundKind, "brown");
  // Dragged back, the house brings the mounds back to their places.
  e.MoveHouse(1192, 638);
  snap = e.Snapshot();
  EXPECT_DOUBLE_EQ(snap.Mounds[0].X, 1192 - 68);
  EXPECT_DOUBLE_EQ(snap.Mounds[1].X, 100);
  EXPECT_DOUBLE_EQ(snap.Mounds[1].Y, 100);
}

}  // namespace
}  // namespace engine
