// Match phases, modes, the end-of-match rules and the event log.
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOf;
using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::runFor;
using testing_support::runTicks;
using testing_support::startFight;
using testing_support::tickSeconds;
using Access = EngineTestAccess;

// Checks the engine's match cycle of warm_up, countdown, fighting and ended, along with the pvp
// and boss modes, the choice of winner, the event log and calls from two threads. Each test builds
// its own engine, joins players where needed and uses startFight to reach a fight. Tests then
// write scores, states or timers through Access and call Step, which decides the end of a match,
// and read the outcome from the snapshot or the last event. Joining and SetMode can also change
// the phase without a step, so the order of these calls matters.
TEST(EngineConstruction, FreshEngineWaitsInPvpWarmUpWithSleepingHouse) {
  ArenaEngine e("Den");
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_EQ(e.Snapshot().HostName, "Den");
  EXPECT_TRUE(Access::house(e).sleeping);
  EXPECT_DOUBLE_EQ(Access::house(e).x, 1192);
  EXPECT_DOUBLE_EQ(Access::house(e).y, 638);
  EXPECT_FALSE(Access::boss(e).has_value());
  ASSERT_EQ(Access::mounds(e).size(), 3u);
  EXPECT_EQ(Access::mound(e, 0).id, "m1");
  EXPECT_EQ(Access::mound(e, 1).kind, "green");
  EXPECT_DOUBLE_EQ(Access::mound(e, 2).offsetX, -84);
  // Mound positions are offsets from the house: this one stands at 1192 - 84 = 1108 and 638 + 30 =
  // 668.
  EXPECT_DOUBLE_EQ(Access::mound(e, 2).offsetY, 30);
  // Nothing starts without players.
  runFor(e, 1);
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_TRUE(eventsOf(e).empty());
}

TEST(EngineConstruction, BlankHostNameFallsBackToTheArenaName) {
  ArenaEngine blank(" \t ");
  EXPECT_EQ(blank.Snapshot().HostName, "Gloamfin Kids Arena");
  ArenaEngine empty("");
  EXPECT_EQ(empty.Snapshot().HostName, "Gloamfin Kids Arena");
  // A real name is kept as given, spaces and all.
  ArenaEngine named(" Den ");
  EXPECT_EQ(named.Snapshot().HostName, " Den ");
}

// Trimming reaches the ends only and the whole word must match, so "b oss" and "bossy" both fall
// back to pvp.
TEST(EngineModes, ModeTextIsTrimmedAndLowerCasedAndDefaultsToPvp) {
  struct modeCase {
    const char* requested;
    const char* expected;
  };
  const modeCase cases[] = {
      {" Boss ", "boss"}, {"BOSS", "boss"}, {"boss", "boss"}, {"", "pvp"},
      {"pvp", "pvp"},     {"bossy", "pvp"}, {"b oss", "pvp"},
  };
  for (const modeCase& c : cases) {
    ArenaEngine e("");
    EXPECT_EQ(e.SetMode(c.requested), c.expected) << c.requested;
    EXPECT_EQ(e.GetMode(), c.expected) << c.requested;
  }
}

TEST(EngineModes, BossModeWithoutPlayersWaitsAndAFirstJoinStartsTheMatch) {
  ArenaEngine e("");
  e.SetMode("boss");
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_FALSE(Access::house(e).sleeping);
  ASSERT_TRUE(Access::boss(e).has_value());
  EXPECT_EQ(Access::boss(e)->hp, 240);
  EXPECT_TRUE(Access::boss(e)->petActive);

  e.JoinPlayer("kid1", "Kid1", "sparkit", "fire");
  EXPECT_EQ(Access::phase(e), "countdown");
  ASSERT_TRUE(Access::boss(e).has_value());
  // The boss's hit points follow the player count when the countdown starts: 240 + 40 for one
  // player, where the empty arena gave 240.
  EXPECT_EQ(Access::boss(e)->hp, 280);
  EXPECT_EQ(Access::boss(e)->maxHP, 280);
  EXPECT_FALSE(Access::boss(e)->petActive);
}

TEST(EngineModes, SpawnedBossHasItsStartingRecord) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  e.SetMode("boss");
  ASSERT_TRUE(Access::boss(e).has_value());
  const bossFighter& b = *Access::boss(e);
  EXPECT_EQ(b.id, "boss_1");
  EXPECT_EQ(b.name, "GUARDIAN");
  EXPECT_EQ(b.specie, "illusionfox_vesper");
  EXPECT_EQ(b.element, "dragon");
  EXPECT_DOUBLE_EQ(b.x, 640);
  EXPECT_DOUBLE_EQ(b.y, 360);
  EXPECT_DOUBLE_EQ(b.facingX, 1);
  // 240 + 2 * 40 for the two joined players.
  EXPECT_EQ(b.hp, 320);
  EXPECT_DOUBLE_EQ(b.aiTimer, 1.6);
  EXPECT_EQ(b.aiState, "fight");
  EXPECT_EQ(b.petSpecie, "glimcub");
  EXPECT_DOUBLE_EQ(b.petX, 598);
  EXPECT_DOUBLE_EQ(b.petY, 376);
  EXPECT_DOUBLE_EQ(b.z, 0);
  EXPECT_TRUE(b.actionText.empty());
}

TEST(EngineModes, SetModeMidFightRestartsTheCountdownAndClearsTheArena) {
  ArenaEngine e("");
  joinPlayers(e, 3);
  // Starting from boss mode gives the switch to pvp a boss to remove and an awake house to put
  // back to sleep.
  e.SetMode("boss");
  startFight(e);
  Access::projectiles(e).push_back(
      projectile{"p9", "kid1", "fire", 300, 300, 10, 0, 14, 14, 160, 1, false, {}});
  Access::pickups(e).push_back(pickup{"pk4", "berry", 400, 400, 10});
  Access::player(e, "kid1").kills = 2;

  EXPECT_EQ(e.SetMode("pvp"), "pvp");
  EXPECT_EQ(Access::phase(e), "countdown");
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 3);
  EXPECT_TRUE(Access::projectiles(e).empty());
  EXPECT_TRUE(Access::pickups(e).empty());
  EXPECT_FALSE(Access::boss(e).has_value());
  EXPECT_TRUE(Access::house(e).sleeping);
  EXPECT_EQ(Access::player(e, "kid1").kills, 0);
}

TEST(EngineModes, SetModeWithTooFewPlayersReturnsToWarmUp) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Kid1", "", "");
  e.SetMode("boss");
  EXPECT_EQ(Access::phase(e), "countdown");
  // One player is a boss match but not a pvp match.
  e.SetMode("pvp");
  EXPECT_EQ(Access::phase(e), "warm_up");
}

// Runs a whole cycle in ticks of 0.016 s, with each phase checked just before and just after its
// limit of 3, 90 and 5 s.
TEST(EnginePhases, CountdownFightAndEndScreenLastTheirSeconds) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  ASSERT_EQ(Access::phase(e), "countdown");
  const auto countdownEvents = eventsOfKind(e, "countdown");
  ASSERT_EQ(countdownEvents.size(), 1u);
  EXPECT_EQ(countdownEvents[0].Text, "3..2..1!");
  EXPECT_EQ(countdownEvents[0].Value, 3);

  runTicks(e, 187);  // 2.992 s
  EXPECT_EQ(Access::phase(e), "countdown");
  runTicks(e, 1);
  EXPECT_EQ(Access::phase(e), "fighting");
  EXPECT_EQ(e.Snapshot().MatchNumber, 1);
  EXPECT_EQ(eventsOf(e).back().Text, "FIGHT!");
  EXPECT_EQ(eventsOf(e).back().Element, "fire");
  EXPECT_EQ(Access::player(e, "kid1").state, "active");

  // Make the time-out's winner clear: kid2 has more hearts.
  Access::player(e, "kid1").hearts = 2;
  runTicks(e, 5623);  // 89.968 s
  EXPECT_EQ(Access::phase(e), "fighting");
  // Tick 5625 reaches 90 s, but rounding in the repeated subtraction may delay the end by a tick,
  // so four ticks leave room.
  runTicks(e, 4);
  EXPECT_EQ(Access::phase(e), "ended");
  EXPECT_EQ(e.Snapshot().WinnerID, "kid2");

  // Up to two end-screen ticks may have run already, which makes at most 312 * 0.016 = 4.992 s,
  // still under 5.
  runTicks(e, 310);  // 4.96 s of end screen
  EXPECT_EQ(Access::phase(e), "ended");
  runTicks(e, 4);
  // Two players are still joined, so the next match counts down at once.
  EXPECT_EQ(Access::phase(e), "countdown");
  EXPECT_TRUE(e.Snapshot().WinnerID.empty());
  EXPECT_EQ(Access::player(e, "kid1").hearts, 3);
}

TEST(EnginePhases, PickupTimerFiresFiveSecondsIntoTheFightThenEveryEleven) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  EXPECT_DOUBLE_EQ(Access::pickupTimer(e), 5);
  std::vector<double> firedAt;
  double previous = Access::pickupTimer(e);
  // Covers the marks at 5, 16 and 27 s and stops before the next at 38.
  for (int tick = 1; tick <= 1800; ++tick) {  // 28.8 s
    e.Step(tickSeconds);
    // The timer falls from tick to tick and rises when it is set anew, so a rise marks the tick on
    // which it fired.
    if (Access::pickupTimer(e) > previous) firedAt.push_back(tick * tickSeconds);
    previous = Access::pickupTimer(e);
  }
  ASSERT_EQ(firedAt.size(), 3u);
  // Each wait ends on the first tick at or past its mark.
  EXPECT_NEAR(firedAt[0], 5, tickSeconds);
  EXPECT_NEAR(firedAt[1] - firedAt[0], 11, tickSeconds);
  EXPECT_NEAR(firedAt[2] - firedAt[1], 11, tickSeconds);
}

TEST(EnginePhases, StepIgnoresEmptyAndNonNumericTimeAndCapsLongSteps) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  ASSERT_DOUBLE_EQ(Access::phaseTimer(e), 3);
  e.Step(0);
  e.Step(-1);
  // A NaN let through would turn the timer into NaN, and no later subtraction could repair it.
  e.Step(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 3);
  e.Step(0.5);
  // The half second counts as 0.1 s, so 3 becomes 2.9; infinity is capped the same way below.
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 2.9);
  e.Step(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 2.8);
}

TEST(EnginePhases, CountdownAndEndScreenFreezeTheArena) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  // The held input would move kid1 if the arena were running, so an unchanged x shows the freeze.
  e.SetMoveInput("kid1", 1, 0);
  const double startX = Access::player(e, "kid1").x;
  runFor(e, 1);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid1").x, startX);

  startFight(e);
  Access::player(e, "kid2").state = "ko";
  e.Step(tickSeconds);
  ASSERT_EQ(Access::phase(e), "ended");
  // Read only once the match has ended, since the ending step may itself still move kid1.
  const double endX = Access::player(e, "kid1").x;
  runFor(e, 1);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid1").x, endX);
}

TEST(EnginePhases, WarmUpTickThatStartsACountdownStillMovesThePlayers) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Kid1", "", "");
  // A woken boss makes one player enough for a match (the house can wake
  // without a phase change).
  Access::mode(e) = "boss";
  Access::spawnBoss(e);
  e.SetMoveInput("kid1", 1, 0);
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "countdown");
  // Placed on its countdown slot, then moved once more on this tick.
  EXPECT_GT(Access::player(e, "kid1").x, 890);
}

// Ends of a pvp match ------------------------------------------------------

TEST(EngineMatchEnd, LastPlayerStandingWinsAtOnce) {
  ArenaEngine e("");
  joinPlayers(e, 3, "water");
  startFight(e);
  Access::player(e, "kid2").state = "ko";
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "fighting");
  // A respawning player still counts as alive.
  Access::player(e, "kid3").state = "respawning";
  Access::player(e, "kid3").respawnTimer = 2.5;
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "fighting");
  Access::player(e, "kid3").state = "ko";
  e.Step(tickSeconds);

  EXPECT_EQ(Access::phase(e), "ended");
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 5);
  EXPECT_EQ(e.Snapshot().WinnerID, "kid1");
  EXPECT_EQ(e.Snapshot().WinnerName, "Kid1");
  EXPECT_EQ(e.Snapshot().WinnerSpecie, "sparkit");
  const types::ArenaEvent end = eventsOf(e).back();
  EXPECT_EQ(end.Kind, "match_end");
  EXPECT_EQ(end.Text, "Kid1 WINS!");
  EXPECT_EQ(end.Element, "water");
  // A player's win carries 1 here; the draw and the boss's win below carry 0.
  EXPECT_EQ(end.Value, 1);
  EXPECT_DOUBLE_EQ(end.X, 640);
  EXPECT_DOUBLE_EQ(end.Y, 360);
}

TEST(EngineMatchEnd, EveryoneOutOnOneTickIsADraw) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  // Both are out before the step runs, so it finds nobody alive rather than a last survivor.
  Access::player(e, "kid1").state = "ko";
  Access::player(e, "kid2").state = "ko";
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "ended");
  EXPECT_TRUE(e.Snapshot().WinnerID.empty());
  const types::ArenaEvent end = eventsOf(e).back();
  EXPECT_EQ(end.Text, "DRAW!");
  EXPECT_EQ(end.Element, "normal");
  EXPECT_EQ(end.Value, 0);
}

TEST(EngineMatchEnd, TimeOutRanksByHeartsThenHitPointsThenDamage) {
  struct standing {
    int64_t hearts, hp, damage;
  };
  struct rankCase {
    const char* what;
    standing first, second;
    const char* winner;
  };
  // In the first two rows the loser leads in a lower-ranked value: 2 hearts lose to 3 despite 100
  // hit points against 10 and 90 damage against 0.
  const rankCase cases[] = {
      {"more hearts", {2, 100, 90}, {3, 10, 0}, "kid2"},
      {"more hp on equal hearts", {3, 60, 0}, {3, 50, 90}, "kid1"},
      {"more damage on equal hearts and hp", {1, 40, 12}, {1, 40, 30}, "kid2"},
  };
  for (const rankCase& c : cases) {
    ArenaEngine e("");
    joinPlayers(e, 2);
    startFight(e);
    fighter& one = Access::player(e, "kid1");
    fighter& two = Access::player(e, "kid2");
    one.hearts = c.first.hearts;
    one.hp = c.first.hp;
    one.damageDealt = c.first.damage;
    two.hearts = c.second.hearts;
    two.hp = c.second.hp;
    two.damageDealt = c.second.damage;
    // Shorter than one 0.016 s tick, so the next step is the time-out.
    Access::phaseTimer(e) = 0.01;
    e.Step(tickSeconds);
    EXPECT_EQ(Access::phase(e), "ended") << c.what;
    EXPECT_EQ(e.Snapshot().WinnerID, c.winner) << c.what;
  }
}

TEST(EngineMatchEnd, TimeOutWithNobodyStandingIsADrawNotAnEndlessFight) {
  // A boss fight that turned back into pvp can leave a single player.
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Kid1", "", "");
  e.SetMode("boss");
  startFight(e);
  // Turns the running boss fight into pvp without SetMode, which would send a lone player back to
  // the warm-up.
  Access::mode(e) = "pvp";
  Access::boss(e).reset();
  Access::player(e, "kid1").state = "ko";
  // With a single joined player, being out does not end the pvp match at once; the fight waits for
  // the clock.
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "fighting");
  Access::phaseTimer(e) = 0.01;
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "ended");
  EXPECT_EQ(eventsOf(e).back().Text, "DRAW!");
}

// Ends of a boss match -----------------------------------------------------

TEST(EngineMatchEnd, DefeatedBossCrownsTheLivingPlayerWhoDealtMostDamage) {
  ArenaEngine e("");
  joinPlayers(e, 3, "grass");
  e.SetMode("boss");
  startFight(e);
  // kid1 dealt the most but is out, so the crown goes to kid3 with 90 over kid2 with 40.
  Access::player(e, "kid1").damageDealt = 200;
  Access::player(e, "kid1").state = "ko";
  Access::player(e, "kid2").damageDealt = 40;
  Access::player(e, "kid3").damageDealt = 90;
  Access::boss(e)->hp = 0;
  e.Step(tickSeconds);
  EXPECT_EQ(Access::phase(e), "ended");
  EXPECT_EQ(e.Snapshot().WinnerID, "kid3");
  EXPECT_EQ(eventsOf(e).back().Text, "Kid3 WINS!");
  // The defeated boss stays until the end screen runs out.
  ASSERT_TRUE(Access::boss(e).has_value());
}

TEST(EngineMatchEnd, BossWinsWhenEveryoneIsOutOrTimeRunsOut) {
  for (const bool byTime : {false, true}) {
    ArenaEngine e("");
    joinPlayers(e, 2);
    e.SetMode("boss");
    startFight(e);
    if (byTime) {
      // Both players are still standing here, and the boss wins all the same.
      Access::phaseTimer(e) = 0.01;
    } else {
      Access::player(e, "kid1").state = "ko";
      Access::player(e, "kid2").state = "ko";
    }
    e.Step(tickSeconds);
    EXPECT_EQ(Access::phase(e), "ended") << byTime;
    // The winner id is the fixed word boss, not the spawned record's id boss_1, and the winner
    // name differs from the record's GUARDIAN as well.
    EXPECT_EQ(e.Snapshot().WinnerID, "boss");
    EXPECT_EQ(e.Snapshot().WinnerName, "MEGA BOSS");
    EXPECT_TRUE(e.Snapshot().WinnerSpecie.empty());
    const types::ArenaEvent end = eventsOf(e).back();
    EXPECT_EQ(end.Text, "MEGA BOSS WINS!");
    EXPECT_EQ(end.Element, "dragon");
    EXPECT_EQ(end.Value, 0);
  }
}

TEST(EngineMatchEnd, AfterABossMatchThePvpCountdownFollowsTheEndScreen) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  e.SetMode("boss");
  startFight(e);
  Access::boss(e)->hp = 0;
  e.Step(tickSeconds);
  ASSERT_EQ(Access::phase(e), "ended");
  // 313 ticks of 0.016 s, the first whole tick past the 5 s end screen.
  runFor(e, 5.008);
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_FALSE(Access::boss(e).has_value());
  EXPECT_TRUE(Access::house(e).sleeping);
  EXPECT_EQ(Access::phase(e), "countdown");
}

TEST(EngineMatchEnd, EndScreenWithOnePlayerLeftRestoresItInTheWarmUp) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Kid1", "", "");
  e.SetMode("boss");
  startFight(e);
  // The reference is used across the phase changes below, so the restore must work on this same
  // record instead of joining the player anew.
  fighter& kid = Access::player(e, "kid1");
  kid.state = "ko";
  kid.hp = 0;
  kid.hearts = 0;
  kid.rage = 70;
  e.Step(tickSeconds);
  ASSERT_EQ(Access::phase(e), "ended");
  // Back in pvp, one player is too few for a countdown, so the restore has to happen without one.
  runFor(e, 5.008);
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_EQ(kid.state, "idle");
  EXPECT_EQ(kid.hp, 100);
  EXPECT_EQ(kid.hearts, 3);
  EXPECT_EQ(kid.rage, 0);
  // The boss's win stays on show in the warm-up.
  EXPECT_EQ(e.Snapshot().WinnerID, "boss");
}

TEST(EngineMatchEnd, CountdownStartResetsTheFighters) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& kid = Access::player(e, "kid2");
  kid.x = 100;
  kid.vx = 50;
  kid.hp = 12;
  kid.hearts = 1;
  kid.rage = 80;
  kid.shieldTimer = 1;
  kid.burnTimer = 1;
  kid.kills = 3;
  kid.damageDealt = 99;
  kid.attackCD = 0.3;
  kid.lastHitBy = "kid1";
  // Called without a step, so no time passes and attackCD can be compared exactly.
  Access::startCountdown(e);
  // The expected slot fits an ellipse around (640, 360): 640 + 250 * cos 60 = 765 and 360 + 170 *
  // sin 60 = 507.224, angles in degrees. The rounded y is why its check allows 1e-3.
  EXPECT_DOUBLE_EQ(kid.x, 765);
  EXPECT_NEAR(kid.y, 507.224, 1e-3);
  EXPECT_DOUBLE_EQ(kid.vx, 0);
  EXPECT_EQ(kid.hp, 100);
  EXPECT_EQ(kid.hearts, 3);
  EXPECT_EQ(kid.rage, 0);
  EXPECT_EQ(kid.state, "idle");
  EXPECT_DOUBLE_EQ(kid.shieldTimer, 0);
  EXPECT_DOUBLE_EQ(kid.burnTimer, 0);
  EXPECT_EQ(kid.kills, 0);
  EXPECT_EQ(kid.damageDealt, 0);
  EXPECT_TRUE(kid.lastHitBy.empty());
  // Cooldowns carry over.
  EXPECT_DOUBLE_EQ(kid.attackCD, 0.3);
}

TEST(EngineMatchEnd, AKnockOutWithoutAttackerEarlyInANewMatchCreditsNobody) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  // Leaves kid1 as kid2's last attacker, a credit the new countdown has to clear.
  Access::applyDamage(e, "kid2", "kid1", "fire", 10, 0, 0, false);
  ASSERT_EQ(Access::player(e, "kid2").lastHitBy, "kid1");
  Access::startCountdown(e);
  startFight(e);
  fighter& kid = Access::player(e, "kid2");
  // 8 damage against 5 hit points forces a knock-out, and the hearts still left make it a respawn.
  kid.hp = 5;
  Access::applyDamage(e, "kid2", "", "fire", 8, 0, 0, false);  // a wall hit
  EXPECT_EQ(kid.state, "respawning");
  EXPECT_EQ(Access::player(e, "kid1").kills, 0);
}

// Event log -----------------------------------------------------------------

TEST(EngineEventLog, KeepsTheNewestFortyWithNumbersThatNeverRepeat) {
  ArenaEngine e("");
  // One more than the log holds, so the first entry is dropped and IDs 2 to 41 remain.
  for (int number = 1; number <= 41; ++number) {
    Access::emit(e, "spawn", "event " + std::to_string(number), "fire", number, 2, number);
  }
  auto log = eventsOf(e);
  ASSERT_EQ(log.size(), 40u);
  EXPECT_EQ(log.front().ID, 2);
  EXPECT_EQ(log.front().Text, "event 2");
  EXPECT_EQ(log.back().ID, 41);
  EXPECT_DOUBLE_EQ(log.back().X, 41);
  EXPECT_EQ(log.back().Value, 41);

  // Numbers go on across leaves and mode changes.
  e.JoinPlayer("kid1", "Kid1", "", "");
  e.LeavePlayer("kid1");
  e.SetMode("boss");
  log = eventsOf(e);
  // Of the three calls only the join logged something: 41 + 1 = 42, and neither the leave nor the
  // mode change added an entry.
  EXPECT_EQ(log.back().ID, 42);
  EXPECT_EQ(log.back().Text, "Kid1 joined!");
}

// Locking ---------------------------------------------------------------------

TEST(EngineLocking, HandlersAndTheSimulationCanCallAtTheSameTime) {
  // The host calls Step and Snapshot on its simulation task while
  // connection handlers join, steer, attack and leave. Every snapshot must
  // be one consistent state: each player listed once.
  ArenaEngine e("");
  std::atomic<bool> done{false};
  std::thread handlers([&] {
    for (int round = 0; round < 400; ++round) {
      // Six ids in rotation, so later rounds join players who may still be in, and a snapshot can
      // hold at most six.
      const std::string id = "kid" + std::to_string(round % 6);
      e.JoinPlayer(id, id, "sparkit", "fire");
      e.SetMoveInput(id, round % 3 - 1, 1);
      e.TriggerAttack(id);
      // Follows a slower rotation than the join: round 10 joins kid4 and then takes out kid2.
      if (round % 5 == 0) e.LeavePlayer("kid" + std::to_string((round / 5) % 6));
      if (round % 97 == 0) e.SetMode(round % 2 == 0 ? "boss" : "pvp");
    }
    done = true;
  });
  int snapshots = 0;
  // Goes on until the handlers are done and at least 100 snapshots were checked, whichever comes
  // later.
  while (!done || snapshots < 100) {
    e.Step(tickSeconds);
    const types::ArenaSnapshot snap = e.Snapshot();
    std::set<std::string> ids;
    // The set drops repeated ids, so a player listed twice would make it smaller than the list.
    for (const types::PlayerView& view : snap.Players) ids.insert(view.ID);
    ASSERT_EQ(ids.size(), snap.Players.size());
    ASSERT_LE(snap.Players.size(), 6u);
    ++snapshots;
  }
  // The thread holds e and done by reference, so it must finish before they are destroyed.
  handlers.join();
}

}  // namespace
}  // namespace engine
