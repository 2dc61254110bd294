// The display's effects: what the host's events make of them, and the
// registry that takes in, ages and clears every kind alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "overlay/effect_kinds.h"
#include "overlay/effects.h"
#include "overlay/overlay_game.h"
#include "tests/overlay/overlay_game_test_access.h"
#include "types/game_words.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

// Places the event at the fixed point (300, 200), which the test of an effect's place expects
// back. The id matters to the callers: the game skips events at or below the highest id it has
// taken in, unless the log looks like a restarted host's.
types::ArenaEvent event(int64_t id, std::string kind, std::string text,
                        std::string element = "fire") {
  types::ArenaEvent e;
  e.ID = id, e.Kind = std::move(kind), e.Text = std::move(text), e.Element = std::move(element);
  e.X = 300, e.Y = 200;
  return e;
}

SnapshotPtr withEvents(std::vector<types::ArenaEvent> events) {
  auto snap = std::make_shared<types::ArenaSnapshot>();
  snap->RecentEvents = std::move(events);
  return snap;
}

// A ring is also counted as a burst, so one ultimate gives bursts 1 and rings 1 for a single
// effect.
struct effectCounts {
  size_t bursts = 0, rings = 0, popups = 0, confetti = 0;
  bool wallFlash = false;
};

// Takes the game's lock itself, so a caller must not hold it already. The counts are copied out
// and stay valid after the lock is released.
effectCounts countEffects(OverlayGame& game) {
  std::shared_lock lock(GameAccess::mu(game));
  effectCounts counts;
  const auto& bursts = GameAccess::bursts(game);
  counts.bursts = bursts.size();
  counts.rings = std::count_if(bursts.begin(), bursts.end(), [](auto& b) { return b.ring; });
  counts.popups = GameAccess::popups(game).size();
  counts.confetti = GameAccess::confetti(game).size();
  counts.wallFlash = !GameAccess::effects<wallFlash>(game).empty();
  return counts;
}

TEST(EventIntakeTest, EachKindMakesItsEffects) {
  struct kindCase {
    const char* kind;
    const char* text;
    size_t bursts, rings, popups;
    bool confetti, wallFlash;
  };
  // A popup needs a text: the ko here has none and makes only a burst, while "KO!" in the
  // repeated-log test makes a popup too. A spawn makes no popup even with a text.
  const std::vector<kindCase> cases = {
      {"match_end", "WINNER!", 0, 0, 1, true, false},
      {"ultimate", "ULTIMATE!", 1, 1, 1, false, false},
      {"spawn", "Pip joined", 0, 0, 0, false, false},
      {"damage", "-12", 1, 0, 1, false, false},
      {"ko", "", 1, 0, 0, false, false},
      {"wall_hit", "WALL!", 0, 0, 1, false, true},
      {"pickup", "", 0, 0, 0, false, false},
      {"Damage", "", 0, 0, 0, false, false},  // kinds are compared exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new game for each case, since every event here has id 1 and a shared game would skip all
    // but the first as repeats.
    OverlayGame game(1280, 720);
    game.ReceiveSnapshot(withEvents({event(1, c.kind, c.text)}));
    auto counts = countEffects(game);
    EXPECT_EQ(counts.bursts, c.bursts);
    EXPECT_EQ(counts.rings, c.rings);
    EXPECT_EQ(counts.popups, c.popups);
    EXPECT_EQ(counts.confetti > 0, c.confetti);
    EXPECT_EQ(counts.wallFlash, c.wallFlash);
    // The mark moves on even for kinds that make no effect.
    EXPECT_EQ(GameAccess::lastEventID(game), 1);
  }
}

TEST(EventIntakeTest, EffectsCarryTheEventsPlaceAndColour) {
  OverlayGame game(1280, 720);
  game.ReceiveSnapshot(withEvents({event(4, "damage", "-7", "water")}));
  std::shared_lock lock(GameAccess::mu(game));
  ASSERT_EQ(GameAccess::popups(game).size(), 1u);
  EXPECT_EQ(GameAccess::popups(game)[0].text, "-7");
  EXPECT_EQ(GameAccess::popups(game)[0].col, elementColor("water"));
  EXPECT_DOUBLE_EQ(GameAccess::popups(game)[0].x, 300);
  EXPECT_DOUBLE_EQ(GameAccess::popups(game)[0].y, 200);
  // No tick runs between the snapshot and these checks, so both ttl values are still the ones the
  // effects start with.
  EXPECT_DOUBLE_EQ(GameAccess::popups(game)[0].ttl, 1.1);
  ASSERT_EQ(GameAccess::bursts(game).size(), 1u);
  EXPECT_EQ(GameAccess::bursts(game)[0].elem, "water");
  EXPECT_DOUBLE_EQ(GameAccess::bursts(game)[0].ttl, 0.35);
}

TEST(EventIntakeTest, EachEventOnceThoughEverySnapshotRepeatsTheLog) {
  OverlayGame game(1280, 720);
  game.ReceiveSnapshot(withEvents({event(1, "damage", "-5"), event(2, "damage", "-6")}));
  game.ReceiveSnapshot(
      withEvents({event(1, "damage", "-5"), event(2, "damage", "-6"), event(3, "ko", "KO!")}));
  game.ReceiveSnapshot(withEvents({event(2, "damage", "-6"), event(3, "ko", "KO!")}));
  auto counts = countEffects(game);
  // Seven events arrive in the three snapshots but only ids 1, 2 and 3 are distinct, hence three
  // bursts and three popups.
  EXPECT_EQ(counts.bursts, 3u);
  EXPECT_EQ(counts.popups, 3u);
  EXPECT_EQ(GameAccess::lastEventID(game), 3);
}

TEST(EventIntakeTest, RestartedHostIsShownFromItsFirstEvent) {
  OverlayGame game(1280, 720);
  game.ReceiveSnapshot(withEvents({event(40, "damage", "-5"), event(41, "damage", "-6")}));
  // The new host numbers from 1 again; its log's newest id is below the mark.
  game.ReceiveSnapshot(withEvents({event(1, "damage", "-9"), event(2, "wall_hit", "WALL!")}));
  auto counts = countEffects(game);
  // Two popups from the old host and two from the new one. Had the mark stayed at 41, ids 1 and 2
  // would have been dropped as already seen.
  EXPECT_EQ(counts.popups, 4u);
  EXPECT_TRUE(counts.wallFlash);
  EXPECT_EQ(GameAccess::lastEventID(game), 2);
  // A snapshot without events says nothing about a restart.
  game.ReceiveSnapshot(withEvents({}));
  EXPECT_EQ(GameAccess::lastEventID(game), 2);
}

TEST(EventIntakeTest, SecondMatchEndReplacesTheConfetti) {
  OverlayGame game(1280, 720);
  game.ReceiveSnapshot(withEvents({event(1, "match_end", "")}));
  game.ReceiveSnapshot(withEvents({event(1, "match_end", ""), event(2, "match_end", "")}));
  // Only event 2 is new in the second snapshot, and 70 is one full set of pieces; adding to the
  // first set would leave more.
  EXPECT_EQ(countEffects(game).confetti, 70u);
}

// One event of every kind the host writes, each with a text and an
// element, numbered from `firstID`.
std::vector<types::ArenaEvent> oneOfEachKind(int64_t firstID) {
  // The list is kept by hand: an effect made only by an event kind absent from it fails the
  // registry test as made by no event.
  const std::string_view kinds[] = {
      types::eventKind::spawn,   types::eventKind::countdown, types::eventKind::ultimate,
      types::eventKind::pickup,  types::eventKind::damage,    types::eventKind::ko,
      types::eventKind::wallHit, types::eventKind::matchEnd,
  };
  std::vector<types::ArenaEvent> events;
  for (std::string_view kind : kinds) {
    events.push_back(event(firstID++, std::string(kind), "text", "grass"));
  }
  return events;
}

// Calls `check` with the name and the list of each registered kind.
template <class Check>
void forEachKind(OverlayGame& game, Check check) {
  // The lock is held while `check` runs, so `check` must not lock the game again.
  std::shared_lock lock(GameAccess::mu(game));
  GameAccess::effects(game).forEachKind([&](const auto& list) {
    using Kind = typename std::decay_t<decltype(list)>::value_type;
    // The lists have different element types, so `check` has to be a generic callable; the type's
    // name serves only to label failures.
    check(typeid(Kind).name(), list, Kind::outlivesHub);
  });
}

TEST(EffectRegistryTest, EveryKindIsMadeBySomeEventEndsOnItsOwnAndFollowsTheHub) {
  OverlayGame game(1280, 720);
  game.ReceiveSnapshot(withEvents(oneOfEachKind(1)));
  forEachKind(game, [](const char* kind, const auto& list, bool) {
    EXPECT_FALSE(list.empty()) << kind << ": no event makes it";
  });

  // Ten seconds of ticks: no effect stays for ever.
  {
    // Ageing changes the lists, so it needs the exclusive lock. The block ends before forEachKind
    // below takes the same lock shared.
    std::unique_lock lock(GameAccess::mu(game));
    for (int tick = 0; tick < 600; ++tick) GameAccess::effects(game).ageOneTick();
  }
  forEachKind(game, [](const char* kind, const auto& list, bool) {
    EXPECT_TRUE(list.empty()) << kind << ": still there after ten seconds";
  });

  // Ids 100 to 107 lie above the mark of 8 left by the first batch. Numbering from 1 again would
  // end at 8, which is not below the mark, so the events would pass for repeats.
  game.ReceiveSnapshot(withEvents(oneOfEachKind(100)));
  game.HubLost();
  forEachKind(game, [](const char* kind, const auto& list, bool outlivesHub) {
    // A list must be empty exactly when its kind does not outlive the hub, so both a kind wrongly
    // kept and one wrongly cleared fail.
    EXPECT_EQ(list.empty(), !outlivesHub) << kind;
  });
}

}  // namespace
}  // namespace overlay
