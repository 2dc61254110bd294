// Update: the pointer state machine, the request queues and the ageing of
// effects, driven through a scripted pointer on a 1280x720 window (one
// window pixel per arena unit) unless a case says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/desktop_input.h"
#include "overlay/overlay_game.h"
#include "overlay/recording_canvas.h"
#include "tests/overlay/overlay_game_test_access.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

// Stands in for the desktop: it hands Update whatever pointer a test last stored and records what
// the focus guard was called with, so no real mouse or window is needed.
class scriptedDesktop final : public DesktopInput {
 public:
  void enforceNoFocus(uintptr_t prevFocus, std::string_view title) override {
    ++guardCalls;
    guardedFocus = prevFocus;
    guardedTitle = title;
  }
  // The stored click is not consumed by a read. Until a test changes it, every further Update sees
  // the button still held at the same spot.
  LeftClick getLeftClickPos() override { return pointer; }

  LeftClick pointer;
  int guardCalls = 0;
  uintptr_t guardedFocus = 0;
  std::string guardedTitle;
};

// One tick of the pointer: where it is and whether the button is down.
struct pointerStep {
  int x = 0, y = 0;
  bool down = false;
};
pointerStep down(int x, int y) { return {x, y, true}; }
// Only `down` counts here: step() turns a released step into an empty LeftClick, so its 0, 0 never
// reaches the game as a position.
const pointerStep up{};

// Boss at (200, 200), house at (900, 400); m1 and m2 lie 15 apart so one
// press can reach both; m3 lies within reach of the house as well.
types::ArenaSnapshot bossArena() {
  // m3 is 30 right of and 20 below the house, about 36 px away and so well inside the house's
  // reach of 68. A press on it shows which of the two wins.
  types::ArenaSnapshot snap;
  snap.Mode = "boss";
  types::BossView boss;
  boss.X = 200, boss.Y = 200, boss.HP = 50, boss.MaxHP = 100, boss.Element = "dragon";
  snap.Boss = boss;
  snap.House = types::HouseView{900, 400, false, false};
  snap.Mounds = {{"m1", 600, 600, "brown", false, false},
                 {"m2", 615, 600, "green", false, false},
                 {"m3", 930, 420, "red", false, false}};
  return snap;
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { game.SetDesktopInput(desk); }

  // Takes the snapshot by value, so a test can go on changing its own copy without touching the
  // one the game now shares.
  void publish(types::ArenaSnapshot snap) {
    game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(std::move(snap)));
  }
  // One step is exactly one Update, so the length of a step list is also the number of ticks that
  // pass.
  void step(pointerStep s) {
    desk.pointer = s.down ? LeftClick{s.x, s.y, true} : LeftClick{};
    game.Update();
  }
  // Empties the queue as well as returning its items in order. The cases of PointerStateMachine
  // share one game and rely on this to start with nothing left over.
  template <class T>
  std::vector<T> drain(BoundedQueue<T>& queue) {
    std::vector<T> items;
    while (auto item = queue.TryPop()) items.push_back(std::move(*item));
    return items;
  }

  OverlayGame game{1280, 720};
  scriptedDesktop desk;
};

// One row of PointerStateMachine. The expected values are totals over all the steps, not per tick,
// and the move lists must match in order as well as in number.
struct pointerCase {
  const char* name;
  std::function<void(types::ArenaSnapshot&)> arrange;  // changes to bossArena()
  std::vector<pointerStep> steps;
  size_t bossClicks;
  size_t houseClicks;
  std::vector<std::pair<double, double>> houseMoves;
  std::vector<std::string> moundMoves;  // mound id of each move, in order
};

// A press on a mound only picks it up and each later held tick sends a move, so four held ticks
// give three moves. A house drag sends nothing within 10 px of its start: 900 to 930 moves, 905 is
// only 5 away and is left out, 940 moves again. Having once passed the slop, that drag no longer
// ends as a click. The boss click is sent apart from the drag, so one press can count for both
// boss and house.
TEST_F(UpdateTest, PointerStateMachine) {
  auto none = [](types::ArenaSnapshot&) {};
  // clang-format off
  const std::vector<pointerCase> cases = {
      // 57-76-95 triangle: exactly on the boss click radius.
      {"boss at exactly 95 px", none, {down(257, 276), up}, 1, 0, {}, {}},
      {"boss at 96 px", none, {down(296, 200), up}, 0, 0, {}, {}},
      {"boss tested at its raised body",
       [](auto& s) { s.Boss->Z = 120; },
       {down(200, 80), up},
       1, 0, {}, {}},
      {"boss ground spot while it jumps",
       [](auto& s) { s.Boss->Z = 120; },
       {down(200, 200), up},
       0, 0, {}, {}},
      {"boss with no hit points", [](auto& s) { s.Boss->HP = 0; }, {down(200, 200), up}, 0, 0, {}, {}},
      {"boss in pvp mode", [](auto& s) { s.Mode = "pvp"; }, {down(200, 200), up}, 0, 0, {}, {}},
      {"holding on the boss clicks once", none, {down(200, 200), down(200, 200), down(201, 200), up}, 1, 0, {}, {}},
      {"two mounds in reach: the first listed", none, {down(607, 600), down(607, 600), up}, 0, 0, {}, {"m1"}},
      {"mound before the house", none, {down(930, 420), down(930, 420), up}, 0, 0, {}, {"m3"}},
      {"boss click together with the house",
       [](auto& s) { s.Boss->X = 900, s.Boss->Y = 400; },
       {down(900, 400), up},
       1, 1, {}, {}},
      {"house at 68 px", none, {down(968, 400), up}, 0, 1, {}, {}},
      {"house at 69 px", none, {down(969, 400), up}, 0, 0, {}, {}},
      // 6-8-10: exactly on the slop, still a click.
      {"house moved exactly 10 px", none, {down(900, 400), down(906, 408), up}, 0, 1, {}, {}},
      {"house moved 11 px", none, {down(900, 400), down(911, 400), up}, 0, 0, {{911, 400}}, {}},
      {"house dragged back near its start",
       none,
       {down(900, 400), down(930, 400), down(905, 400), down(940, 410), up},
       0, 0, {{930, 400}, {940, 410}}, {}},
      {"holding still on a mound", none, {down(600, 600), down(600, 600), down(600, 600), down(600, 600), up},
       0, 0, {}, {"m1", "m1", "m1"}},
      {"press on empty ground dragged over a mound", none, {down(100, 650), down(600, 600), up}, 0, 0, {}, {}},
      {"press on nothing at all", [](auto& s) { s = {}; }, {down(900, 400), down(950, 400), up}, 0, 0, {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so what one `arrange` changes does not reach the next.
    auto snap = bossArena();
    c.arrange(snap);
    publish(snap);
    for (const auto& s : c.steps) step(s);

    EXPECT_EQ(drain(game.WriterQueues().bossClickCh).size(), c.bossClicks);
    EXPECT_EQ(drain(game.WriterQueues().houseClickCh).size(), c.houseClicks);
    std::vector<std::pair<double, double>> houseMoves;
    for (const auto& m : drain(game.WriterQueues().houseMoveCh)) houseMoves.emplace_back(m.x, m.y);
    EXPECT_EQ(houseMoves, c.houseMoves);
    std::vector<std::string> moundIDs;
    for (const auto& m : drain(game.WriterQueues().moundMoveCh)) moundIDs.push_back(m.id);
    EXPECT_EQ(moundIDs, c.moundMoves);
    // Every case ends released, so the machine is back to idle.
    EXPECT_FALSE(GameAccess::draggingHouse(game));
    EXPECT_TRUE(GameAccess::draggingMoundID(game).empty());
    EXPECT_FALSE(GameAccess::houseMoved(game));
  }
}

// A boss jumping at the top wall is drawn moved down into the window; a
// click on it there reaches it, one where the snapshot alone would put it
// (above the window's top, out of reach) does not count.
TEST_F(UpdateTest, BossClicksAimAtTheBodyWhereItWasDrawn) {
  // Feet at 60 and a height of 200 put the raised spot at 60 - 200 = -140, above the window.
  auto snap = bossArena();
  snap.Boss->X = 640, snap.Boss->Y = 60, snap.Boss->Z = 200;
  publish(snap);
  RecordingCanvas canvas(1280, 720);
  // Must come before the press: the click is judged against where the body was last drawn, and
  // without a Draw there is no such place.
  game.Draw(canvas);
  const auto images = canvas.opsOf(DrawKind::image);
  ASSERT_FALSE(images.empty());
  // The body is taken to be the last image drawn; an image added after it in this scene would make
  // the test aim at the wrong thing.
  const DrawOp& body = images.back();
  // The op holds the top left corner, so half the scaled frame is added to reach the middle of the
  // body.
  const int x = static_cast<int>(body.x + body.frame.w * body.scale / 2);
  const int y = static_cast<int>(body.y + body.frame.h * body.scale / 2);
  // Without this the test could pass for the wrong reason, as a click within 95 px of -140 would
  // also count by the snapshot's position alone.
  ASSERT_GT(y - (60 - 200), 95);  // beyond the click's reach of the raised spot
  step(down(x, y));
  step(up);
  EXPECT_EQ(drain(game.WriterQueues().bossClickCh).size(), 1u);
}

// At 1920x1080 an arena unit is 1.5 window pixels, so the mound at 640, 360 is centred on pixel
// 960, 540. The press at 970 must come out as 970 / 1.5, about 646.67: the cursor's own place, not
// the mound's centre.
TEST_F(UpdateTest, MoundTargetIsTheCursorInArenaUnits) {
  OverlayGame wide(1920, 1080);
  wide.SetDesktopInput(desk);
  types::ArenaSnapshot snap;
  snap.Mounds = {{"m2", 640, 360, "green", false, false}};
  wide.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(snap));
  desk.pointer = {970, 540, true};  // 10 px right of the mound's centre
  // The first tick takes hold of the mound and the second, with the button still down, queues the
  // move.
  wide.Update();
  wide.Update();
  auto move = wide.WriterQueues().moundMoveCh.TryPop();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->id, "m2");
  EXPECT_DOUBLE_EQ(move->x, 970.0 * 1280 / 1920);
  EXPECT_DOUBLE_EQ(move->y, 360);
}

// Nothing drains the queues here. Six clicks meet a queue that keeps 4, and twelve held ticks, the
// first of which only takes hold, offer 11 moves to one that keeps 8. A push that waited for room
// would hang the test.
TEST_F(UpdateTest, FullQueuesDropWithoutWaiting) {
  publish(bossArena());
  for (int press = 0; press < 6; ++press) {
    step(down(200, 200));
    step(up);
  }
  EXPECT_EQ(game.WriterQueues().bossClickCh.Size(), 4u);
  for (int held = 0; held < 12; ++held) step(down(600, 600));
  EXPECT_EQ(game.WriterQueues().moundMoveCh.Size(), 8u);
}

TEST_F(UpdateTest, FailedPointerReadEndsTheDragAsARelease) {
  publish(bossArena());
  step(down(900, 400));
  step(up);  // a failed read reports the button up
  // The pointer never left its start, so the release counts as a click; a failed read in mid-press
  // therefore still sends one.
  EXPECT_EQ(game.WriterQueues().houseClickCh.Size(), 1u);
  EXPECT_FALSE(GameAccess::draggingHouse(game));
}

TEST_F(UpdateTest, FocusGuardRunsOnceOnTheFirstTick) {
  // Set before the first tick, because the guard runs in that tick and is not called again with a
  // later value.
  game.SetPrevFocus(0x2a);
  for (int tick = 0; tick < 3; ++tick) step(up);
  EXPECT_EQ(desk.guardCalls, 1);
  EXPECT_EQ(desk.guardedFocus, 0x2au);
  EXPECT_EQ(desk.guardedTitle, "Gloamfin Kids Arena");
  EXPECT_EQ(GameAccess::frameCount(game), 3);
  // Time advances by a fixed 1/60 s per Update and not by the wall clock, so three ticks make 0.05
  // s however fast the test runs. The tolerance covers the rounding of the sum.
  EXPECT_NEAR(GameAccess::elapsed(game), 3.0 / 60, 1e-12);
}

TEST_F(UpdateTest, LayoutIsTheWindowSizeFixedAtStart) {
  // The size passed in is ignored: 640x480 is offered and the size given at construction comes
  // back.
  EXPECT_EQ(game.Layout(640, 480), std::make_pair(1280, 720));
}

// Effects are put in place directly, as the hub connection would.
TEST_F(UpdateTest, PopupsRiseAndLiveTheirTime) {
  {
    std::unique_lock lock(GameAccess::mu(game));
    // A life of 1.1 s is 66 ticks: still there after 65 (1.083 s), gone after the next. The 0.5 s
    // one is gone after about 30, which shows that each popup ages by its own time.
    GameAccess::popups(game).push_back({"WALL!", {}, 100, 300, 0, 1.1});
    GameAccess::popups(game).push_back({"short", {}, 100, 300, 0, 0.5});
  }
  for (int tick = 1; tick <= 65; ++tick) step(up);
  {
    std::shared_lock lock(GameAccess::mu(game));
    ASSERT_EQ(GameAccess::popups(game).size(), 1u);
    EXPECT_EQ(GameAccess::popups(game)[0].text, "WALL!");
    // Popups rise 0.6 px per tick, so 65 ticks lift this one by 39, from 300 to 261.
    EXPECT_NEAR(GameAccess::popups(game)[0].y, 300 - 65 * 0.6, 1e-9);
  }
  step(up);
  std::shared_lock lock(GameAccess::mu(game));
  EXPECT_TRUE(GameAccess::popups(game).empty());
}

TEST_F(UpdateTest, BurstsConfettiAndWallFlashAge) {
  {
    std::unique_lock lock(GameAccess::mu(game));
    // 0.35 s is 21 ticks, so the burst must outlast tick 20 and be gone after tick 21.
    GameAccess::bursts(game).push_back({10, 10, "fire", 0, 0.35, false});
    GameAccess::confetti(game).push_back({50, 719.9, 0, 90, {}});   // falls out next tick
    GameAccess::confetti(game).push_back({-40, 100, -60, 90, {}});  // off the side, still falling
    GameAccess::effects<wallFlash>(game) = {{0.35}};
  }
  step(up);
  {
    std::shared_lock lock(GameAccess::mu(game));
    // Speeds are per second, so a tick moves confetti by 1/60 of them. 719.9 + 90 / 60 = 721.4 is
    // past the bottom at 720 and is removed, while the other goes from -40 to -41 and stays, since
    // leaving by the side does not end it.
    ASSERT_EQ(GameAccess::confetti(game).size(), 1u);
    EXPECT_DOUBLE_EQ(GameAccess::confetti(game)[0].x, -41);
    EXPECT_DOUBLE_EQ(GameAccess::confetti(game)[0].y, 101.5);
  }
  for (int tick = 2; tick <= 20; ++tick) step(up);
  {
    std::shared_lock lock(GameAccess::mu(game));
    EXPECT_EQ(GameAccess::bursts(game).size(), 1u);
    EXPECT_EQ(GameAccess::confetti(game).size(), 1u);
    ASSERT_EQ(GameAccess::effects<wallFlash>(game).size(), 1u);
    // The limit is what 19 ticks would leave, about 0.033; 20 ticks leave about 0.017, so a tick
    // that failed to count would show.
    EXPECT_LT(GameAccess::effects<wallFlash>(game)[0].left, 0.35 - 19.0 / 60);
  }
  step(up);
  std::shared_lock lock(GameAccess::mu(game));
  EXPECT_TRUE(GameAccess::bursts(game).empty());
  const auto& flashes = GameAccess::effects<wallFlash>(game);
  // After 21 ticks the time left is zero but for rounding, so the flash may be gone or linger with
  // a tiny remainder; both are accepted.
  EXPECT_TRUE(flashes.empty() || flashes[0].left < 1e-9);
}

// Only the heights of two neighbouring ticks are compared. 30 then 0 lands, but 30, 3, 0 does not:
// 3 is not yet down, and by the next tick the previous height is too low to count as up. 5 is too
// low as well, 12 is enough, and 0.1 already counts as down.
TEST_F(UpdateTest, BossLandingNeedsTwoTicksUpThenDown) {
  const std::vector<std::pair<std::vector<double>, size_t>> jumps = {
      {{30, 0}, 1}, {{30, 3, 0}, 0}, {{5, 0}, 0}, {{30, 0.1}, 1}, {{0, 30, 0, 12, 0}, 2},
  };
  for (const auto& [heights, landings] : jumps) {
    SCOPED_TRACE(::testing::PrintToString(heights));
    // A new game for each row, as the last height and the bursts of one row would otherwise count
    // in the next.
    OverlayGame fresh(1280, 720);
    fresh.SetDesktopInput(desk);
    for (double z : heights) {
      auto snap = bossArena();
      snap.Boss->Z = z;
      fresh.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(snap));
      fresh.Update();
    }
    std::shared_lock lock(GameAccess::mu(fresh));
    // The longest row lasts five ticks and a burst 0.45 s, or 27 ticks, so none has aged out
    // before it is counted.
    ASSERT_EQ(GameAccess::bursts(fresh).size(), landings);
    if (landings == 0) continue;
    const auto& burst = GameAccess::bursts(fresh).back();
    EXPECT_EQ(burst.elem, "dragon");
    EXPECT_DOUBLE_EQ(burst.x, 200);
    // The ring is placed 20 below the boss's Y of 200.
    EXPECT_DOUBLE_EQ(burst.y, 220);
    EXPECT_DOUBLE_EQ(burst.ttl, 0.45);
    EXPECT_TRUE(burst.ring);
    EXPECT_DOUBLE_EQ(burst.age, 1.0 / 60);  // aged in the tick that made it
  }
}

TEST_F(UpdateTest, BossHeightKeptWhileTheBossIsAbsent) {
  auto airborne = bossArena();
  airborne.Boss->Z = 40;
  publish(airborne);
  step(up);
  publish(types::ArenaSnapshot{});
  step(up);
  // A snapshot without a boss leaves the last height alone instead of setting it to zero.
  EXPECT_DOUBLE_EQ(GameAccess::prevBossZ(game), 40);
  publish(bossArena());
  // The kept 40 meets the returning boss on the ground, so the jump still ends in one landing
  // although a tick without a boss lay between.
  step(up);
  std::shared_lock lock(GameAccess::mu(game));
  EXPECT_EQ(GameAccess::bursts(game).size(), 1u);
}

}  // namespace
}  // namespace overlay
