// Whole matches, driven through the public operations in 16 ms ticks.
#include <cmath>
#include <string>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::place;
using testing_support::runFor;
using testing_support::startFight;
using A = EngineTestAccess;

constexpr double tick = testing_support::tickSeconds;

// Turns a player towards a point the way a controller would: a short push
// of the stick, released at once, leaves only the facing.
void turnTowards(ArenaEngine& e, std::string_view id, double x, double y) {
  const fighter& f = A::player(e, id);
  e.SetMoveInput(id, x - f.x, y - f.y);
  e.SetMoveInput(id, 0, 0);
}

// Steps until the match ends, at most `seconds`; true when it ended.
bool runUntilEnded(ArenaEngine& e, double seconds) {
  for (double t = 0; t < seconds && A::phase(e) != "ended"; t += tick) e.Step(tick);
  return A::phase(e) == "ended";
}

TEST(PvpMatch, AShooterWhoKnocksOutEveryHeartWinsTheMatch) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  place(e, "kid1", 400, 360);
  for (double t = 0; t < 80 && A::phase(e) == "fighting"; t += tick) {
    const fighter& target = A::player(e, "kid2");
    if (inPlay(target)) {
      turnTowards(e, "kid1", target.x, target.y);
      e.TriggerAttack("kid1");
    }
    e.Step(tick);
  }
  ASSERT_EQ(A::phase(e), "ended");
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.WinnerID, "kid1");
  EXPECT_EQ(snap.WinnerName, "Kid1");
  EXPECT_EQ(snap.WinnerSpecie, "sparkit");
  EXPECT_EQ(A::player(e, "kid2").state, "ko");
  EXPECT_EQ(A::player(e, "kid2").hearts, 0);
  EXPECT_EQ(A::player(e, "kid1").kills, 3);
  EXPECT_GE(A::player(e, "kid1").damageDealt, 300 - 2 * 8);  // walls may have helped
  EXPECT_EQ(eventsOfKind(e, "ko").size(), 3u);
  const auto end = eventsOfKind(e, "match_end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].Text, "Kid1 WINS!");
  EXPECT_EQ(end[0].Value, 1);
}

TEST(PvpMatch, TheLastTwoKnockedOutOnOneTickIsADraw) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  for (const char* id : {"kid1", "kid2"}) {
    fighter& f = A::player(e, id);
    f.hearts = 1;
    f.hp = 3;
    f.burnTimer = 1;
    f.burnTickTimer = 0;
  }
  e.Step(tick);
  ASSERT_EQ(A::phase(e), "ended");
  const auto end = eventsOfKind(e, "match_end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].Text, "DRAW!");
  EXPECT_EQ(end[0].Element, "normal");
  EXPECT_EQ(end[0].Value, 0);
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.WinnerID, "");
  EXPECT_EQ(snap.WinnerName, "");
}

TEST(PvpMatch, WhenTheTimeRunsOutHeartsThenHitPointsThenDamageDecide) {
  // The whole 90 s, once: kid2 has lost a heart.
  {
    ArenaEngine e("Test");
    joinPlayers(e, 2);
    startFight(e);
    A::player(e, "kid2").hearts = 2;
    ASSERT_TRUE(runUntilEnded(e, 91));
    EXPECT_EQ(e.Snapshot().WinnerID, "kid1");
    EXPECT_EQ(e.Snapshot().TimeLeftSec, 0);
  }
  struct row {
    int64_t hearts1, hearts2, hp1, hp2, damage1, damage2;
    const char* winner;
  };
  const row rows[] = {
      // clang-format off
      {1, 3, 100, 100, 0, 0, "kid2"},
      {2, 2, 40, 60, 0, 0, "kid2"},
      {2, 2, 60, 40, 0, 0, "kid1"},
      {2, 2, 50, 50, 10, 30, "kid2"},
      {2, 2, 50, 50, 30, 10, "kid1"},
      // clang-format on
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "winner " << r.winner);
    ArenaEngine e("Test");
    joinPlayers(e, 2);
    startFight(e);
    fighter& kid1 = A::player(e, "kid1");
    fighter& kid2 = A::player(e, "kid2");
    kid1.hearts = r.hearts1;
    kid2.hearts = r.hearts2;
    kid1.hp = r.hp1;
    kid2.hp = r.hp2;
    kid1.damageDealt = r.damage1;
    kid2.damageDealt = r.damage2;
    A::phaseTimer(e) = 0.02;  // the last moments of the fight
    ASSERT_TRUE(runUntilEnded(e, 0.1));
    EXPECT_EQ(e.Snapshot().WinnerID, r.winner);
  }
}

TEST(BossMatch, DefeatingTheBossCrownsTheLivingPlayerWhoDealtTheMost) {
  ArenaEngine e("Test");
  joinPlayers(e, 3);
  e.SetMode("boss");
  startFight(e);
  A::pickupTimer(e) = 1000;
  bossFighter& boss = *A::boss(e);
  EXPECT_EQ(boss.maxHP, 360);
  A::player(e, "kid1").damageDealt = 50;
  // The biggest hitter is out for good and cannot be the most valuable player.
  A::player(e, "kid3").state = "ko";
  A::player(e, "kid3").damageDealt = 500;
  boss.hp = 5;
  for (double t = 0; t < 5 && A::phase(e) == "fighting"; t += tick) {
    place(e, "kid2", boss.x - 60, boss.y);
    A::player(e, "kid2").stunTimer = 0;
    e.TriggerAttack("kid2");
    e.Step(tick);
  }
  ASSERT_EQ(A::phase(e), "ended");
  EXPECT_EQ(boss.hp, 0);
  EXPECT_EQ(A::player(e, "kid2").damageDealt, 14);  // the full shot is credited
  const types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.WinnerID, "kid1");
  EXPECT_EQ(eventsOfKind(e, "match_end").back().Text, "Kid1 WINS!");
  // The defeated boss stays on show through the end screen.
  ASSERT_TRUE(snap.Boss);
  EXPECT_EQ(snap.Boss->HP, 0);
  runFor(e, 4.9);
  ASSERT_TRUE(e.Snapshot().Boss);
}

TEST(BossMatch, TheBossWinsWhenTheTimeRunsOutAndThenTheArenaReturnsToPvp) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  e.SetMode("boss");
  startFight(e);
  ASSERT_TRUE(runUntilEnded(e, 91));
  types::ArenaSnapshot snap = e.Snapshot();
  EXPECT_EQ(snap.WinnerID, "boss");
  EXPECT_EQ(snap.WinnerName, "MEGA BOSS");
  EXPECT_EQ(snap.WinnerSpecie, "");
  const auto end = eventsOfKind(e, "match_end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].Text, "MEGA BOSS WINS!");
  EXPECT_EQ(end[0].Element, "dragon");
  EXPECT_EQ(snap.Mode, "boss");

  // After the 5 s end screen: pvp, the house asleep, and with two players
  // a new countdown; the winner is cleared as it begins.
  runFor(e, 5.02);
  snap = e.Snapshot();
  EXPECT_EQ(snap.Mode, "pvp");
  EXPECT_FALSE(snap.Boss);
  ASSERT_TRUE(snap.House);
  EXPECT_TRUE(snap.House->Sleeping);
  EXPECT_EQ(snap.Phase, "countdown");
  EXPECT_EQ(snap.WinnerID, "");
  startFight(e);
  EXPECT_EQ(e.Snapshot().MatchNumber, 2);
  EXPECT_EQ(e.GetMode(), "pvp");
}

TEST(BossMatch, EveryPlayerKnockedOutForGoodHandsTheBossTheWin) {
  ArenaEngine e("Test");
  e.SetMode("boss");
  e.JoinPlayer("kid1", "Kid1", "sparkit", "normal");
  startFight(e);
  fighter& kid = A::player(e, "kid1");
  kid.hearts = 1;
  kid.hp = 3;
  kid.burnTimer = 1;
  kid.burnTickTimer = 0;
  e.Step(tick);
  ASSERT_EQ(A::phase(e), "ended");
  EXPECT_EQ(e.Snapshot().WinnerID, "boss");

  // Alone after a boss match: back to a pvp warm-up with the player restored.
  runFor(e, 5.02);
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_EQ(A::phase(e), "warm_up");
  EXPECT_FALSE(A::boss(e));
  EXPECT_EQ(kid.state, "idle");
  EXPECT_EQ(kid.hp, 100);
  EXPECT_EQ(kid.hearts, 3);
}

TEST(MixedMatch, AShotAtTheSleepingHouseTurnsAPvpFightIntoABossFight) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  A::pickupTimer(e) = 1000;
  const houseState& house = A::house(e);
  // kid1 stands beside the house, facing it, with kid2 out of the cone.
  place(e, "kid1", house.x - 150, house.y);
  place(e, "kid2", 300, 200);
  turnTowards(e, "kid1", house.x, house.y);
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  for (int ticks = 0; ticks < 40 && e.GetMode() == "pvp"; ++ticks) e.Step(tick);
  ASSERT_EQ(e.GetMode(), "boss");
  EXPECT_EQ(A::phase(e), "fighting");  // the match goes on
  // Now players cannot hurt each other: kid1's shot passes kid2.
  place(e, "kid2", 500, 360);
  place(e, "kid1", 400, 360);
  A::boss(e)->x = 1000;
  A::boss(e)->y = 360;
  turnTowards(e, "kid1", 500, 360);
  A::player(e, "kid1").attackCD = 0;
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  for (int ticks = 0; ticks < 20; ++ticks) e.Step(tick);
  EXPECT_EQ(A::player(e, "kid2").hp, 100);
}

// A boss fight scripted by calls alone: three players shooting and
// steering, clicks on the boss now and then. Returns what the arena looked
// like at the end, as text, so two runs can be compared.
std::string playScriptedBossFight() {
  ArenaEngine e("Test");
  joinPlayers(e, 3, "fire");
  e.SetMode("boss");
  std::string trace;
  for (int ticks = 0; ticks < 2500; ++ticks) {
    for (int number = 1; number <= 3; ++number) {
      const std::string id = "kid" + std::to_string(number);
      e.SetMoveInput(id, std::cos(ticks * 0.01 * number), std::sin(ticks * 0.013 * number));
      e.TriggerAttack(id);
      e.TriggerUltimate(id);
    }
    if (ticks % 90 == 0) e.TriggerBossClick();
    e.Step(tick);
  }
  const types::ArenaSnapshot snap = e.Snapshot();
  trace += snap.Phase + " " + snap.WinnerID + "\n";
  for (const types::PlayerView& p : snap.Players) {
    trace += p.ID + " " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " +
             std::to_string(p.HP) + " " + std::to_string(p.DamageDealt) + "\n";
  }
  if (snap.Boss) {
    trace += "boss " + std::to_string(snap.Boss->X) + " " + std::to_string(snap.Boss->HP) + " " +
             std::to_string(snap.Boss->FlowerSec) + "\n";
  }
  for (const types::ProjectileView& p : snap.Projectiles) trace += p.ID + " ";
  for (const types::PickupView& p : snap.Pickups) trace += p.ID + " ";
  for (const types::ArenaEvent& event : snap.RecentEvents) {
    trace += std::to_string(event.ID) + event.Kind + event.Text + " ";
  }
  return trace;
}

TEST(Reproducibility, TheSameCallsPlayTheSameGame) {
  const std::string first = playScriptedBossFight();
  EXPECT_EQ(first, playScriptedBossFight());
  EXPECT_NE(first.find("kid1"), std::string::npos);
}

}  // namespace
}  // namespace engine
