// The screens around a match, drawn from fixed snapshots onto the
// recording canvas: the lobby while players gather, the end card with its
// ranking, the frozen shots fading, and away children greyed.
#include "overlay/party_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/effects.h"
#include "overlay/overlay_game.h"
#include "overlay/recording_canvas.h"
#include "overlay/sprite_sheets.h"
#include "tests/overlay/overlay_game_test_access.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

constexpr int kW = 1920, kH = 1080;

class PartyScreensTest : public testing::Test {
 protected:
  void SetUp() override { GameAccess::giveTestSheets(game); }

  void show(const types::ArenaSnapshot& scene) {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(scene);
  }

  void draw() {
    canvas.ops.clear();
    game.Draw(canvas);
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawOp& op : canvas.opsOf(DrawKind::text)) out.push_back(op.text);
    return out;
  }

  size_t countText(const std::string& text) const {
    const auto all = texts();
    return static_cast<size_t>(std::count(all.begin(), all.end(), text));
  }

  // Creature images at least `height` pixels tall.
  size_t imagesAtLeast(float height) const {
    const auto images = canvas.opsOf(DrawKind::image);
    return static_cast<size_t>(std::count_if(images.begin(), images.end(), [&](const DrawOp& op) {
      return op.frame.h * op.scale >= height;
    }));
  }

  static types::PlayerView player(std::string name, std::string element, int64_t hearts, int64_t hp,
                                  int64_t damage) {
    types::PlayerView p;
    p.ID = "id-" + name;
    p.Name = std::move(name);
    p.Specie = "testling";
    p.Element = std::move(element);
    p.X = 640, p.Y = 300;
    p.FacingY = 1;
    p.HP = hp, p.MaxHP = 100, p.Hearts = hearts, p.MaxHearts = 3;
    p.DamageDealt = damage;
    p.State = hearts > 0 ? "active" : "ko";
    return p;
  }

  static types::ArenaSnapshot fourJoined(const char* phase) {
    types::ArenaSnapshot scene;
    scene.Mode = "pvp";
    scene.Phase = phase;
    scene.Players = {player("Mia", "fire", 3, 100, 0), player("Leo", "water", 3, 100, 0),
                     player("Zoë", "grass", 3, 100, 0), player("Ada", "psychic", 3, 100, 0)};
    for (auto& p : scene.Players) p.State = "idle";
    return scene;
  }

  OverlayGame game{kW, kH};
  RecordingCanvas canvas{kW, kH};
};

TEST_F(PartyScreensTest, LobbyShowsEveryChildWhilePlayersGather) {
  for (const char* phase : {"warm_up", "countdown", "fighting", "ended"}) {
    SCOPED_TRACE(phase);
    show(fourJoined(phase));
    draw();
    const bool gathering = std::string(phase) == "warm_up" || std::string(phase) == "countdown";
    EXPECT_EQ(countText("Playing now: 4"), gathering ? 1u : 0u);
    if (!gathering) continue;
    // Each name once in the lobby (the plates say "Name ♥♥♥"), each
    // creature large enough for a sofa, each tile edged in its element's
    // colour.
    for (const char* name : {"Mia", "Leo", "Zoë", "Ada"}) EXPECT_EQ(countText(name), 1u) << name;
    EXPECT_EQ(imagesAtLeast(120), 4u);
    const auto edges = canvas.opsOf(DrawKind::strokeRect);
    for (const char* element : {"fire", "water", "grass", "psychic"}) {
      EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [&](const DrawOp& op) {
        return op.col == elementColor(element) && op.x1 >= 150;
      })) << element;
    }
  }
}

TEST_F(PartyScreensTest, LobbyGreysAwayChildrenShowsTheLockAndHoldsACrowd) {
  show(fourJoined("warm_up"));
  game.ReceivePartyState({{"id-Leo"}, true, 60, false});
  draw();
  EXPECT_EQ(countText("away"), 1u);
  const auto images = canvas.opsOf(DrawKind::image);
  EXPECT_EQ(std::count_if(images.begin(), images.end(),
                          [](const DrawOp& op) { return op.tint == kAwayTint; }),
            2);  // the lobby's tile and the arena's creature
  EXPECT_FALSE(canvas.opsOf(DrawKind::strokeCircle).empty());  // the padlock's shackle

  // A crowd: the panel stays inside the window and says how many more.
  types::ArenaSnapshot crowd;
  crowd.Phase = "warm_up";
  for (int i = 0; i < 40; ++i)
    crowd.Players.push_back(player("Kid" + std::to_string(i), "fire", 3, 100, 0));
  show(crowd);
  draw();
  EXPECT_EQ(countText("Playing now: 40"), 1u);
  EXPECT_EQ(countText("+23"), 1u);  // 6 columns by 3 rows, the last one the count
  for (const DrawOp& op : canvas.opsOf(DrawKind::fillRect)) {
    EXPECT_GE(op.y, 0);
    EXPECT_LE(op.x + op.x1, kW + 0.5f);
  }
}

// The card's texts from its title down, in drawing order.
std::vector<std::string> fromTitle(const std::vector<std::string>& all, const std::string& title) {
  auto at = std::find(all.begin(), all.end(), title);
  return at == all.end() ? std::vector<std::string>{} : std::vector<std::string>(at, all.end());
}

TEST_F(PartyScreensTest, EndCardNamesTheWinnerAndRanksEveryPlayerByTheDecidingRule) {
  struct cardCase {
    const char* why;
    std::string mode, winnerID, winnerName;
    std::vector<std::string> want;  // the card's texts from its title on
    size_t bigCreatures;
  };
  const std::vector<cardCase> cases = {
      {"a fight's winner",
       "pvp",
       "id-Leo",
       "Leo",
       {"Leo wins!", "Ranked by hearts, then HP, then damage", "1st", "Leo",
        "\u2665\u2665   40 HP   30 damage", "2nd", "Mia", "\u2665\u2665   20 HP   90 damage", "3rd",
        "Ada", "out   0 HP   200 damage"},
       1},
      {"the team's win over the guardian",
       "boss",
       "id-Mia",
       "Mia",
       {"The team beat GUARDIAN!", "Star of the team: Mia \u2022 Ranked by damage to GUARDIAN",
        "1st", "Mia", "90 damage", "2nd", "Ada", "200 damage", "3rd", "Leo", "30 damage"},
       1},
      {"the guardian's win",
       "boss",
       "boss",
       "MEGA BOSS",
       {"GUARDIAN wins!", "Ranked by damage to GUARDIAN", "1st", "Ada", "200 damage", "2nd", "Mia",
        "90 damage", "3rd", "Leo", "30 damage"},
       1},
      {"a draw: no creature over the title",
       "pvp",
       "",
       "",
       {"It's a draw!", "Ranked by hearts, then HP, then damage", "1st", "Leo",
        "\u2665\u2665   40 HP   30 damage", "2nd", "Mia", "\u2665\u2665   20 HP   90 damage", "3rd",
        "Ada", "out   0 HP   200 damage"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    types::ArenaSnapshot scene;
    scene.Mode = c.mode;
    scene.Phase = "ended";
    scene.WinnerID = c.winnerID;
    scene.WinnerName = c.winnerName;
    if (!c.winnerID.empty() && c.winnerID != "boss") scene.WinnerSpecie = "testling";
    scene.Players = {player("Mia", "fire", 2, 20, 90), player("Leo", "water", 2, 40, 30),
                     player("Ada", "grass", 0, 0, 200)};
    if (c.mode == "boss") {
      types::BossView boss;
      boss.Name = "GUARDIAN";
      boss.Specie = "testling";
      boss.Element = "dragon";
      boss.HP = c.winnerID == "boss" ? 50 : 0;
      boss.MaxHP = 300;
      scene.Boss = boss;
    }
    show(scene);
    draw();
    const auto card = fromTitle(texts(), c.want.front());
    ASSERT_GE(card.size(), c.want.size());
    EXPECT_EQ(std::vector<std::string>(card.begin(), card.begin() + c.want.size()), c.want);
    // The winner's (or the guardian's) creature, larger than any in the arena.
    EXPECT_EQ(imagesAtLeast(190), c.bigCreatures);
    // The banner stays as it is, above the card.
    if (c.winnerName.empty()) {
      EXPECT_EQ(countText("DRAW!"), 1u);
    }
  }
}

TEST_F(PartyScreensTest, EndCardFitsACrowdInsideTheWindow) {
  for (int height : {720, 1080, 2160}) {
    SCOPED_TRACE(height);
    OverlayGame tall(height * 16 / 9, height);
    RecordingCanvas screen(height * 16 / 9, height);
    tall.SetUiScale(height / 1080.0);
    types::ArenaSnapshot scene;
    scene.Mode = "pvp";
    scene.Phase = "ended";
    for (int i = 0; i < 30; ++i)
      scene.Players.push_back(player("Kid" + std::to_string(i), "ice", 1, 50, i));
    tall.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));
    tall.Draw(screen);
    const auto all = screen.opsOf(DrawKind::text);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const DrawOp& op) {
      return op.text.starts_with("and ") && op.text.ends_with(" more");
    }));
    for (const DrawOp& op : screen.opsOf(DrawKind::fillRect)) {
      EXPECT_GE(op.y, 0);
      EXPECT_LE(op.y + op.y1, height + 0.5f);
    }
  }
}

// The shots of a finished match stand still; they fade over its first half
// second and are gone after it.
TEST_F(PartyScreensTest, FrozenShotsFadeOutOverHalfASecond) {
  types::ArenaSnapshot scene;
  scene.Mode = "pvp";
  scene.Phase = "ended";
  types::ProjectileView shot;
  shot.ID = "s1", shot.Element = "grass", shot.X = 100, shot.Y = 100, shot.VX = 300;
  scene.Projectiles = {shot};
  types::ArenaEvent end;
  end.ID = 1, end.Kind = "match_end", end.Text = "DRAW!", end.Element = "normal";
  scene.RecentEvents = {end};
  game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));
  {
    // The end's confetti falls anywhere, over the shot too.
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::confetti(game).clear();
  }

  // The shot's own drawing lies around its place, (150, 150) in the window.
  const auto shotAlpha = [&] {
    draw();
    int most = -1;
    for (const DrawOp& op : canvas.ops) {
      if (op.kind == DrawKind::text || std::abs(op.x - 150) > 90 || std::abs(op.y - 150) > 90)
        continue;
      most = std::max<int>(most, premultiplied(op.col).a);
    }
    return most;
  };
  const int fresh = shotAlpha();
  ASSERT_GT(fresh, 100);
  for (int tick = 0; tick < 15; ++tick) game.Update();
  const int half = shotAlpha();
  EXPECT_NEAR(half, fresh / 2.0, fresh * 0.1);
  for (int tick = 0; tick < 16; ++tick) game.Update();
  EXPECT_EQ(shotAlpha(), -1);

  // The same shot in a fight is drawn in full.
  scene.Phase = "fighting";
  show(scene);
  EXPECT_EQ(shotAlpha(), fresh);
}

TEST_F(PartyScreensTest, AnAwayChildsPlateIsGreyed) {
  types::ArenaSnapshot scene = fourJoined("fighting");
  show(scene);
  draw();
  const auto plain = canvas.opsOf(DrawKind::fillRect);
  game.ReceivePartyState({{"id-Ada"}, false, 60, false});
  draw();
  const auto greyed = canvas.opsOf(DrawKind::fillRect);
  // One veil more, over one 104 by 34 plate; the creature dimmed.
  ASSERT_EQ(greyed.size(), plain.size() + 1);
  const auto veil = std::find_if(greyed.begin(), greyed.end(),
                                 [](const DrawOp& op) { return op.x1 == 104 && op.y1 == 34; });
  ASSERT_NE(veil, greyed.end());
  const auto images = canvas.opsOf(DrawKind::image);
  EXPECT_EQ(std::count_if(images.begin(), images.end(),
                          [](const DrawOp& op) { return op.tint == kAwayTint; }),
            1);
}

}  // namespace
}  // namespace overlay
