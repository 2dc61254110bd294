// Away players, the grown-up's match settings and why a match ended.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::joinPlayers;
using testing_support::place;
using testing_support::runFor;
using testing_support::startFight;
using A = EngineTestAccess;

// Drives the arena engine through its public calls and, through EngineTestAccess, its inner state,
// to pin how absent players, the guardian switch, the match length and the end reasons behave.
// This fixture starts a three-player fight and gives kid2 a record full of unusual values, so that
// a reset or a running timer on it would show. The other tests build their own engine. Where a
// test needs a timer or score, it writes the field directly and lets the engine decide from there.
class AwayPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    joinPlayers(e, 3);
    startFight(e);
    // Keeps pickups from appearing during the longest run here, about 31 s; the normal first wait
    // is 5 s, and a berry could change the hit points under test.
    A::pickupTimer(e) = 1000;
    fighter& kid = place(e, "kid2", 600, 360);
    kid.hp = 55;
    kid.hearts = 2;
    // Full rage lets TriggerUltimate succeed, so its refusal while kid2 is away comes from the
    // absence.
    kid.rage = 100;
    kid.kills = 1;
    kid.damageDealt = 77;
    // One second of burn would be used up in the 10 s run if the timer still ticked.
    kid.burnTimer = 1;
  }
  ArenaEngine e{"Test"};
};

TEST_F(AwayPlayer, StandsStillUntouchedAndComesBackExactlyAsItWas) {
  // Movement held before going away must not carry the fighter on, or x would leave 600.
  e.SetMoveInput("kid2", 1, 0);
  ASSERT_TRUE(e.MarkPlayerAway("kid2"));
  EXPECT_FALSE(e.MarkPlayerAway("nobody"));
  EXPECT_EQ(e.AwayPlayerIDs(), std::vector<std::string>{"kid2"});
  // A shot straight through it, the other two far apart.
  place(e, "kid1", 400, 360).facingX = 1;
  place(e, "kid3", 300, 600);
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  runFor(e, 10);
  // The reference is read again after the rejoin, so the join must keep this same record in place.
  const fighter& kid = A::player(e, "kid2");
  EXPECT_EQ(A::phase(e), "fighting");
  EXPECT_DOUBLE_EQ(kid.x, 600);
  EXPECT_DOUBLE_EQ(kid.y, 360);
  EXPECT_EQ(kid.hp, 55);
  EXPECT_EQ(kid.hearts, 2);
  EXPECT_EQ(kid.rage, 100);
  EXPECT_EQ(kid.kills, 1);
  EXPECT_EQ(kid.damageDealt, 77);
  EXPECT_DOUBLE_EQ(kid.burnTimer, 1);
  EXPECT_FALSE(e.TriggerUltimate("kid2"));  // nobody steers it

  e.JoinPlayer("kid2", "Kid2", "sparkit", "normal");
  EXPECT_TRUE(e.AwayPlayerIDs().empty());
  EXPECT_TRUE(e.TakeAwayTimedOut().empty());
  EXPECT_EQ(kid.hp, 55);
  EXPECT_EQ(kid.rage, 100);
  EXPECT_TRUE(e.TriggerUltimate("kid2"));
}

TEST_F(AwayPlayer, LeavesWhenItsTimeIsOverAndTheMatchGoesOnAsWithAnyLeave) {
  ASSERT_TRUE(e.MarkPlayerAway("kid2"));
  // 14.9 s and then 15.1 s in total bracket a limit of 15 s.
  runFor(e, 14.9);
  EXPECT_NE(A::findPlayer(e, "kid2"), nullptr);
  runFor(e, 0.2);
  EXPECT_EQ(A::findPlayer(e, "kid2"), nullptr);
  EXPECT_EQ(e.TakeAwayTimedOut(), std::vector<std::string>{"kid2"});
  // Taking the list empties it, so a timed-out id is handed over once.
  EXPECT_TRUE(e.TakeAwayTimedOut().empty());
  EXPECT_EQ(A::phase(e), "fighting");  // two are left

  // A second one gone leaves one: back to waiting, as a leave does.
  ASSERT_TRUE(e.MarkPlayerAway("kid3"));
  runFor(e, 15.1);
  EXPECT_EQ(A::phase(e), "warm_up");
  // Timed out earlier and joined anew, an id is not taken out again.
  e.JoinPlayer("kid3", "Kid3", "sparkit", "normal");
  runFor(e, 1);
  EXPECT_NE(A::findPlayer(e, "kid3"), nullptr);
}

TEST_F(AwayPlayer, ItsRevisionMovesWithEveryChangeOfWhoIsAwayAndOnlyThen) {
  // Each step changes the away players, or (false) leaves them as they are.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool changes;
  };
  const std::vector<Step> steps = {
      {"goes away", [&] { e.MarkPlayerAway("kid2"); }, true},
      {"a fight tick", [&] { runFor(e, 1); }, false},
      {"comes back", [&] { e.JoinPlayer("kid2", "Kid2", "sparkit", "normal"); }, true},
      {"a here player re-joins", [&] { e.JoinPlayer("kid1", "Kid1", "sparkit", "normal"); }, false},
      {"goes away again", [&] { e.MarkPlayerAway("kid2"); }, true},
      {"its time runs out", [&] { runFor(e, 15.1); }, true},
      {"another goes away", [&] { e.MarkPlayerAway("kid3"); }, true},
      {"a here player leaves", [&] { e.LeavePlayer("kid1"); }, false},
      {"the away one is taken out", [&] { e.LeavePlayer("kid3"); }, true},
  };
  // The steps share one engine and build on each other: kid2 must be away again before its time
  // can run out, and kid3 before it can be taken out.
  for (const Step& step : steps) {
    const std::uint64_t before = e.AwayRevision();
    step.act();
    EXPECT_EQ(e.AwayRevision() != before, step.changes) << step.what;
  }
}

TEST(SurpriseGuardian, OffAShotPassesTheSleepingHouseButAClickStillWakesIt) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  EXPECT_TRUE(e.SurpriseGuardian());
  e.SetSurpriseGuardian(false);
  const houseState& house = A::house(e);
  projectile& p = A::projectiles(e).emplace_back();
  p.id = "p900";
  p.ownerID = "kid1";
  p.element = "normal";
  p.x = house.x - 60;
  p.y = house.y;
  p.radius = 14;
  p.damage = 14;
  // Outlasts the 0.016 s tick, so the projectile still being there means the house did not stop
  // it.
  p.life = 1;
  A::stepProjectiles(e, 0.016);
  EXPECT_TRUE(house.sleeping);
  EXPECT_EQ(A::mode(e), "pvp");
  EXPECT_EQ(A::projectiles(e).size(), 1u);
  EXPECT_TRUE(e.TriggerHouseClick());
  EXPECT_FALSE(house.sleeping);
  EXPECT_EQ(A::mode(e), "boss");
}

TEST(MatchLength, TakesSixtyNinetyOrHundredTwentySecondsFromTheNextFight) {
  ArenaEngine e("Test");
  EXPECT_EQ(e.MatchSeconds(), 90);
  for (int refused : {0, 45, 91, -60}) EXPECT_FALSE(e.SetMatchSeconds(refused)) << refused;
  EXPECT_EQ(e.MatchSeconds(), 90);
  ASSERT_TRUE(e.SetMatchSeconds(60));
  joinPlayers(e, 2);
  startFight(e);
  EXPECT_EQ(e.Snapshot().TimeLeftSec, 60);
  ASSERT_TRUE(e.SetMatchSeconds(120));
  // Had the new length reached this fight, the timer would stand near 120.
  EXPECT_LE(A::phaseTimer(e), 60);  // the running fight keeps its length
}

TEST(MatchEnd, TheReasonNamesTheRuleThatDecided) {
  struct Case {
    const char* what;
    // damageOf2 is relative to kid1's 10, so -5 gives kid2 5 against 10; hearts and hit points are
    // absolute, against kid1's 3 and 100.
    int heartsOf2, hpOf2, damageOf2;
    bool endNow;  // else the time runs out
    const char* reason;
  };
  const Case cases[] = {
      {"hearts", 2, 100, 0, false, "time up: most hearts"},
      {"hp", 3, 60, 0, false, "time up: most HP"},
      {"damage", 3, 100, -5, false, "time up: most damage dealt"},
      {"tie", 3, 100, 0, false, "time up: a tie"},
      {"grown-up", 2, 100, 0, true, "ended by the grown-up; time up: most hearts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArenaEngine e("Test");
    EXPECT_FALSE(e.EndMatchNow());  // no fight yet
    joinPlayers(e, 2);
    startFight(e);
    A::pickupTimer(e) = 1000;
    fighter& second = A::player(e, "kid2");
    second.hearts = c.heartsOf2;
    second.hp = c.hpOf2;
    A::player(e, "kid1").damageDealt = 10;
    second.damageDealt = 10 + c.damageOf2;
    place(e, "kid1", 300, 300);
    place(e, "kid2", 900, 300);
    if (c.endNow) {
      ASSERT_TRUE(e.EndMatchNow());
    } else {
      // Less than the 0.016 s step, so this one step runs the fight out.
      A::phaseTimer(e) = 0.001;
      e.Step(0.016);
    }
    EXPECT_EQ(A::phase(e), "ended");
    EXPECT_EQ(e.LastMatchReason(), c.reason);
    if (std::string(c.what) != "tie") {
      EXPECT_EQ(e.Snapshot().WinnerID, "kid1");
    }
  }

  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  A::player(e, "kid2").hearts = 1;
  // 200 damage empties 100 hit points with one heart left, so kid2 is out and the next step finds
  // kid1 alone.
  A::applyDamage(e, "kid2", "kid1", "normal", 200, 0, 0, false);
  e.Step(0.016);
  EXPECT_EQ(e.LastMatchReason(), "last one standing");
}

}  // namespace
}  // namespace engine
