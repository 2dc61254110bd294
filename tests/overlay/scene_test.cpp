// Whole frames drawn from fixed snapshots onto the recording canvas: which
// creatures are drawn and how large, the boss's conditions, bars, banners,
// popups, the shake and the confetti.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlay/cairo_canvas.h"
#include "overlay/effects.h"
#include "overlay/font.h"
#include "overlay/overlay_game.h"
#include "tests/overlay/overlay_game_test_access.h"
#include "overlay/recording_canvas.h"
#include "overlay/sprite_sheets.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    GameAccess::giveTestSheets(game);
    GameAccess::sprites(game)["ghost"] = SpriteRows{};  // a species without a usable sheet
    GameAccess::elapsed(game) = 1.25;
    // The sizes below are those of scale 1, what a 1080-line window gets.
    game.SetUiScale(1);
  }

  // Stores a copy, so later edits to the scene count only after another show(). The snapshot is
  // set directly, without the event intake. The caller must not hold mu, because a
  // std::shared_mutex cannot be locked twice by one thread; that is why the tests put their own
  // locks in braces that close first.
  void show(const types::ArenaSnapshot& scene) {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(scene);
  }

  // The returned reference is to the canvas's own list, which the next draw() clears, so a test
  // comparing two frames has to copy the first. Only Draw runs here; a test that needs a tick
  // calls game.Update() itself.
  const std::vector<DrawOp>& draw() {
    canvas.ops.clear();
    game.Draw(canvas);
    return canvas.ops;
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawOp& op : canvas.opsOf(DrawKind::text)) out.push_back(op.text);
    return out;
  }

  // Matches a part of a text, so "GUARDIAN" is found in "GUARDIAN (610/900)" and its absence rules
  // out the whole label.
  bool drewText(const std::string& part) const {
    const auto all = texts();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }

  // Gives a standing, healthy player that draws a sprite, a plate and bars, so a test changes only
  // the fields it is about.
  static types::PlayerView player(std::string name, double x, double y) {
    types::PlayerView p;
    // The ID has to be copied before the name is moved on the next line, or it would be taken from
    // a moved-from string.
    p.ID = name;
    p.Name = std::move(name);
    p.Specie = "testling";
    p.Element = "water";
    p.X = x, p.Y = y;
    p.FacingX = 0, p.FacingY = 1;
    p.HP = 100, p.MaxHP = 100, p.Hearts = 3, p.MaxHearts = 3;
    p.State = "active";
    return p;
  }

  // The pet is active by default, which adds a second sprite ahead of the body. Tests that look at
  // the body by index switch it off.
  static types::BossView boss() {
    types::BossView b;
    b.ID = "boss_1";
    b.Name = "GUARDIAN";
    b.Specie = "testling";
    b.Element = "dragon";
    b.X = 640, b.Y = 360;
    b.HP = 610, b.MaxHP = 900;
    b.Scale = 1;
    b.PetActive = true;
    b.PetSpecie = "testling";
    b.PetX = 700, b.PetY = 400;
    return b;
  }

  OverlayGame game{1280, 720};
  RecordingCanvas canvas{1280, 720};
};

TEST_F(SceneTest, SpritesShrinkWhenMoreThanSixPlayersAreListed) {
  types::ArenaSnapshot scene;
  for (int i = 0; i < 6; ++i)
    scene.Players.push_back(player("p" + std::to_string(i), 100 + 150 * i, 400));
  show(scene);
  draw();
  auto images = canvas.opsOf(DrawKind::image);
  ASSERT_EQ(images.size(), 6u);
  for (const auto& op : images) EXPECT_FLOAT_EQ(op.scale, 3.6f);
  // Centred: a 32 pixel frame at 3.6 reaches 57.6 pixels each way.
  EXPECT_FLOAT_EQ(images[0].x, 100 - 57.6f);
  EXPECT_FLOAT_EQ(images[0].y, 400 - 57.6f);

  scene.Players.push_back(player("out", 50, 50));
  scene.Players.back().State = "ko";  // still counts towards the size
  show(scene);
  draw();
  images = canvas.opsOf(DrawKind::image);
  // Seven are listed but six are drawn: the size follows the length of the list, while the state
  // decides who appears. Six still gives 3.6, seven gives 2.8.
  ASSERT_EQ(images.size(), 6u);
  for (const auto& op : images) EXPECT_FLOAT_EQ(op.scale, 2.8f);
}

TEST_F(SceneTest, RespawningAndKnockedOutPlayersDrawNothing) {
  show(types::ArenaSnapshot{});
  // The baseline is a frame with no players at all. Comparing counts catches any leftover shape,
  // whatever its kind.
  const size_t emptyFrame = draw().size();
  types::ArenaSnapshot scene;
  for (const char* state : {"respawning", "ko"}) {
    auto p = player("gone", 300, 300);
    p.State = state;
    // These conditions are switched on so that a ring or bubble drawn without looking at the state
    // would raise the count.
    p.MagnetPulled = p.UltReady = p.Shielded = true;
    scene.Players.push_back(p);
  }
  show(scene);
  EXPECT_EQ(draw().size(), emptyFrame);
}

TEST_F(SceneTest, PlayerWithoutFramesIsADiscWithPlateAndBars) {
  types::ArenaSnapshot scene;
  auto p = player("Mia", 200, 300);
  p.Specie = "ghost";
  p.Element = "fire";
  p.Hearts = 2;
  scene.Players = {p};
  show(scene);
  draw();
  EXPECT_TRUE(canvas.opsOf(DrawKind::image).empty());
  const auto discs = canvas.opsOf(DrawKind::fillCircle);
  ASSERT_EQ(discs.size(), 2u);  // the player's spot, then the creature
  EXPECT_FLOAT_EQ(discs[1].radius, 32);
  EXPECT_EQ(discs[1].col, elementColor("fire"));
  const auto plate = canvas.opsOf(DrawKind::strokeRect);
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_FLOAT_EQ(plate[0].x, 148);
  EXPECT_FLOAT_EQ(plate[0].y, 300 - 32 - 4 - 34);  // just above the disc
  EXPECT_EQ(plate[0].col, playerColor(0));
  EXPECT_EQ(texts(), std::vector<std::string>{"Mia \u2665\u2665"});
  EXPECT_EQ(canvas.opsOf(DrawKind::fillRect).size(), 5u);  // plate, two bars with backs
}

// The limit itself counts as standing: a speed of 15 keeps frame 0 and 15.1 moves to frame 1. When
// a player is both hit and slowed, the flash tint replaces the slowed one; the two are not
// combined.
TEST_F(SceneTest, FramesAnimateOnlyAboveWalkingSpeedAndTintsPreferTheFlash) {
  GameAccess::elapsed(game) = 1.35;  // at 10 frames a second: frame 13, the second of four
  struct row {
    double speed;
    bool hitFlash, slowed;
    int frame;
    ColorScale tint;
  } rows[] = {
      {15, false, false, 0, {}},
      {15.1, false, false, 1, {}},
      {0, true, true, 0, {2.5f, 2.5f, 2.5f, 1}},
      {0, false, true, 0, {0.6f, 0.9f, 1.4f, 1}},
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    auto p = player("a", 300, 300);
    p.VX = r.speed, p.VY = 0;
    // Both parts are equally large, which settles the tie as well: the sideways row wins over the
    // vertical one.
    p.FacingX = -1, p.FacingY = 1;  // left
    p.HitFlash = r.hitFlash, p.Slowed = r.slowed;
    scene.Players = {p};
    show(scene);
    draw();
    const auto images = canvas.opsOf(DrawKind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].frame, GameAccess::sprites(game)["testling"][dirLeft][r.frame]) << r.speed;
    EXPECT_EQ(images[0].tint, r.tint);
  }
}

// A full bar is 96 wide, so 30 of 100 hit points gives 28.8 and fury 50 gives 48. The colour turns
// from red to green somewhere above 30 and no later than 35 percent. With a maximum of 0 the
// single hit point is divided by 1, which fills the bar.
TEST_F(SceneTest, BarsFollowHitPointsAndFury) {
  struct row {
    int64_t hp, maxHp, rage;
    float hpWidth;
    Color hpColor;
    float rageWidth;
  } rows[] = {
      {30, 100, 50, 28.8f, {239, 68, 68, 255}, 48},
      {35, 100, 100, 33.6f, {46, 204, 113, 255}, 96},
      {1, 0, 0, 96, {46, 204, 113, 255}, 0},  // no maximum divides by 1
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    auto p = player("a", 300, 300);
    p.HP = r.hp, p.MaxHP = r.maxHp, p.Rage = r.rage;
    scene.Players = {p};
    show(scene);
    draw();
    const auto rects = canvas.opsOf(DrawKind::fillRect);
    ASSERT_EQ(rects.size(), 5u);
    // The filled rectangles come in a fixed order: plate, back and fill of the hit point bar, back
    // and fill of the fury bar. Index 2 and index 4 are therefore the two fills.
    EXPECT_NEAR(rects[2].x1, r.hpWidth, 1e-4) << r.hp;
    EXPECT_EQ(rects[2].col, r.hpColor);
    EXPECT_FLOAT_EQ(rects[4].x1, r.rageWidth);
  }
}

TEST_F(SceneTest, NegativeHeartsLeaveTheNameAndOneSpace) {
  types::ArenaSnapshot scene;
  auto p = player("Leo", 300, 300);
  p.Hearts = -1;
  scene.Players = {p};
  show(scene);
  draw();
  // The space between name and hearts is written whatever the count is, and a count below zero
  // adds no hearts.
  EXPECT_EQ(texts(), std::vector<std::string>{"Leo "});
}

TEST_F(SceneTest, BossOnlyInBossModeWithHitPoints) {
  types::ArenaSnapshot scene;
  scene.Mode = "pvp";
  scene.Boss = boss();
  show(scene);
  draw();
  EXPECT_FALSE(drewText("GUARDIAN"));
  EXPECT_TRUE(canvas.opsOf(DrawKind::image).empty());

  scene.Mode = "boss";
  // The mode is right this time, so the missing hit points alone must hide the boss.
  scene.Boss->HP = 0;
  show(scene);
  draw();
  EXPECT_FALSE(drewText("GUARDIAN"));
  EXPECT_TRUE(canvas.opsOf(DrawKind::image).empty());  // nor the pet

  scene.Boss->HP = 610;
  scene.Boss->ActionText = "NOVA BLAST!";
  show(scene);
  draw();
  EXPECT_TRUE(drewText("GUARDIAN (610/900)"));
  EXPECT_TRUE(drewText("NOVA BLAST!"));
  const auto images = canvas.opsOf(DrawKind::image);
  ASSERT_EQ(images.size(), 2u);  // pet, then body
  EXPECT_FLOAT_EQ(images[0].scale, 2.3f);
  EXPECT_FLOAT_EQ(images[1].scale, 3.6f);
}

TEST_F(SceneTest, BossShadowShrinksAsItRises) {
  for (double z : {0.0, 350.0, 500.0}) {
    types::ArenaSnapshot scene;
    scene.Mode = "boss";
    scene.Boss = boss();
    scene.Boss->Z = z;
    scene.Boss->PetActive = false;
    show(scene);
    draw();
    const auto shadow = canvas.opsOf(DrawKind::fillCircle).at(0);
    EXPECT_FLOAT_EQ(shadow.radius, z == 0 ? 34 : 0.45f * 34) << z;
    EXPECT_FLOAT_EQ(shadow.y, 360 + 28);  // stays on the ground
    // The body rises, but never out of the window.
    EXPECT_NEAR(canvas.opsOf(DrawKind::image).at(0).y, std::max(0.0, 360 - z - 57.6), 1e-3) << z;
  }
}

TEST_F(SceneTest, BannerByPhase) {
  struct row {
    const char* phase;
    size_t players;
    const char* winner;
    const char* want;  // empty: no banner
  } rows[] = {
      {"warm_up", 0, "", ""},
      {"warm_up", 3, "", "KIDS ARENA \u2022 3 READY (Waiting for 2+)"},
      {"countdown", 2, "", "GET READY! 3"},
      {"fighting", 2, "", "BATTLE! 42s"},
      {"ended", 2, "mia", " MIA WINS! "},
      // Children's names are not all ASCII; the whole name is in capitals.
      {"ended", 2, "zo\u00eb \u0142ucja", " ZO\u00cb \u0141UCJA WINS! "},
      {"ended", 2, "\u043c\u0438\u0448\u0430 \u03b8\u03b5\u03ac",
       " \u041c\u0418\u0428\u0410 \u0398\u0395\u0386 WINS! "},
      {"ended", 2, "", "DRAW!"},
      {"", 2, "", ""},
      {"paused", 2, "", ""},
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    scene.Phase = r.phase;
    scene.CountdownSec = 3;
    scene.TimeLeftSec = 42;
    scene.WinnerName = r.winner;
    for (size_t i = 0; i < r.players; ++i) {
      scene.Players.push_back(player("p" + std::to_string(i), 100, 500));
      scene.Players.back().State = "ko";  // keeps the frame down to the banner
    }
    show(scene);
    draw();
    const auto all = texts();
    if (std::string(r.want).empty()) {
      EXPECT_TRUE(all.empty()) << r.phase;
      continue;
    }
    // Once, among the texts of the lobby or the end card.
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string(r.want)), 1) << r.phase;
    const auto pills = canvas.opsOf(DrawKind::strokeRect);
    const auto pill =
        std::find_if(pills.begin(), pills.end(), [](const DrawOp& op) { return op.x1 == 2 * 170; });
    ASSERT_NE(pill, pills.end()) << r.phase;
    EXPECT_FLOAT_EQ(pill->x, 640 - 170);
    EXPECT_FLOAT_EQ(pill->y, 12);
  }
}

TEST_F(SceneTest, WinnerBannerShowsTrophiesAsPicturesAroundTheCentredText) {
  types::ArenaSnapshot scene;
  scene.Phase = "ended";
  scene.WinnerName = "Mia";
  show(scene);
  draw();
  const auto texts = canvas.opsOf(DrawKind::text);
  const auto banner = std::find_if(texts.begin(), texts.end(), [](const DrawOp& op) {
    return op.text.find("MIA WINS!") != std::string::npos;
  });
  ASSERT_NE(banner, texts.end());
  const DrawOp& text = *banner;
  const float runWidth = GameAccess::fontFace(game)->advance(text.text);
  const float total = runWidth + 2 * (kTextIconSize + 2);
  // The run starts one icon after the left edge of the centred line.
  EXPECT_FLOAT_EQ(text.x, 640 - total / 2 + kTextIconSize + 2);
  EXPECT_FLOAT_EQ(text.y, 19);
}

TEST_F(SceneTest, PopupsFadeWithAgeAndPlainTextIsCentred) {
  {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::popups(game) = {{"-12", {255, 107, 53, 255}, 400, 200, 0.55, 1.1}};
  }
  show(types::ArenaSnapshot{});
  draw();
  const auto text = canvas.opsOf(DrawKind::text).at(0);
  EXPECT_EQ(text.text, "-12");
  // 0.55 of 1.1 is one half, and half of 255 is 127.5, which is cut to 127 before it becomes the
  // tint's alpha. The red part staying at 1 shows that fading leaves the colour channels alone.
  EXPECT_FLOAT_EQ(text.tint.a, 127 / 255.0f);
  EXPECT_FLOAT_EQ(text.tint.r, 1);
  EXPECT_FLOAT_EQ(text.x, 400 - GameAccess::fontFace(game)->advance("-12") / 2);
  EXPECT_FLOAT_EQ(text.y, 200);
}

TEST_F(SceneTest, ShakeMovesArenaObjectsButNotConfettiOrBanner) {
  types::ArenaSnapshot scene;
  scene.Phase = "fighting";
  scene.Mounds = {{"m1", 100, 100, "brown", false, false}};
  {
    std::unique_lock lock(GameAccess::mu(game));
    // The piece has a speed, but no Update runs in this test, so it must be found at exactly 10,
    // 20 in each frame.
    GameAccess::confetti(game) = {{10, 20, 0, 100, {1, 2, 3, 255}}};
  }
  for (double shake : {0.01, 0.5}) {
    scene.ScreenShake = shake;
    show(scene);
    // The shake is random, so one frame could stay within the bound by luck; twenty are drawn for
    // each strength.
    for (int frame = 0; frame < 20; ++frame) {
      draw();
      const auto mound = canvas.opsOf(DrawKind::fillCircle).at(0);
      const auto rects = canvas.opsOf(DrawKind::fillRect);
      // A strength of 0.01 is still treated as rest, so the mound has to sit at its exact place, 2
      // below its own y. At 0.5 the offset may reach 13.5 on either axis.
      if (shake <= 0.01) {
        EXPECT_FLOAT_EQ(mound.x, 100);
        EXPECT_FLOAT_EQ(mound.y, 102);
      } else {
        EXPECT_LE(std::abs(mound.x - 100), 13.5f);
        EXPECT_LE(std::abs(mound.y - 102), 13.5f);
      }
      // The mound's own rectangle first, then the confetti, then the banner.
      EXPECT_FLOAT_EQ(rects[1].x, 10);
      EXPECT_FLOAT_EQ(rects[1].y, 20);
      EXPECT_FLOAT_EQ(rects[2].x, 640 - 170);
    }
  }
}

// A wall hit lights a short bar on the edge that was hit, near the hit,
// never a frame round the whole window, and only for a moment.
TEST_F(SceneTest, WallHitLightsOnlyTheHitEdgeNearTheHit) {
  struct row {
    double x, y;
    float left, top, w, h;
  } rows[] = {
      {10, 300, 0, 300 - 130, 6, 260},       // left wall
      {1275, 500, 1274, 500 - 130, 6, 260},  // right wall
      {640, 2, 640 - 130, 0, 260, 6},        // top wall
      {30, 715, 0, 714, 260, 6},             // bottom wall, in the corner: kept on the screen
  };
  for (const row& r : rows) {
    {
      std::unique_lock lock(GameAccess::mu(game));
      GameAccess::takeInEventsLocked(
          game, {{GameAccess::lastEventID(game) + 1, "wall_hit", "", "fire", r.x, r.y, 0}});
    }
    show(types::ArenaSnapshot{});
    draw();
    EXPECT_TRUE(canvas.opsOf(DrawKind::strokeRect).empty());
    const auto bar = canvas.opsOf(DrawKind::fillRect);
    ASSERT_EQ(bar.size(), 1u) << r.x;
    EXPECT_FLOAT_EQ(bar[0].x, r.left) << r.x;
    EXPECT_FLOAT_EQ(bar[0].y, r.top) << r.x;
    EXPECT_FLOAT_EQ(bar[0].x1, r.w) << r.x;
    EXPECT_FLOAT_EQ(bar[0].y1, r.h) << r.x;
  }
  for (int tick = 0; tick < 13; ++tick) game.Update();  // a little over 0.2 s
  draw();
  EXPECT_TRUE(canvas.opsOf(DrawKind::fillRect).empty());
}

// Text over the bare desktop is outlined; the match's calls are large, in
// the middle of the window, and short.
TEST_F(SceneTest, FloatingTextIsOutlinedAndTheMatchsCallsAreLargeAndShort) {
  {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::takeInEventsLocked(game, {{1, "damage", "-12", "fire", 300, 300, 12},
                                          {2, "countdown", "FIGHT!", "fire", 640, 360, 0}});
  }
  types::ArenaSnapshot scene;
  scene.Phase = "fighting";
  scene.TimeLeftSec = 60;
  show(scene);
  draw();
  auto find = [&](const std::string& text) {
    for (const DrawOp& op : canvas.opsOf(DrawKind::text)) {
      if (op.text == text) return op;
    }
    ADD_FAILURE() << "no " << text;
    return DrawOp{};
  };
  const DrawOp damage = find("-12"), fight = find("FIGHT!"), banner = find("BATTLE! 60s");
  EXPECT_GE(damage.lineWidth, 2);
  EXPECT_EQ(damage.col.a, 255);
  EXPECT_LT(damage.col.r, 40);     // dark
  EXPECT_EQ(banner.lineWidth, 0);  // on its own dark pill
  EXPECT_GE(fight.lineWidth, 4);
  const FontFace* big = game.HeadlineFace();
  ASSERT_NE(big, nullptr);
  EXPECT_GE(big->pixelSize(), 100);
  EXPECT_NEAR(fight.x + big->advance("FIGHT!") / 2, 640, 1);
  EXPECT_NEAR(fight.y + big->lineHeight() / 2, 360, 1);

  for (int tick = 0; tick < 50; ++tick) game.Update();  // past 0.8 s
  draw();
  EXPECT_FALSE(drewText("FIGHT!"));

  // The countdown calls each second large as it comes.
  scene.Phase = "countdown";
  scene.CountdownSec = 2;
  show(scene);
  draw();
  EXPECT_TRUE(drewText("GET READY! 2"));
  EXPECT_EQ(find("2").y, 360 - big->lineHeight() / 2);
  for (int tick = 0; tick < 50; ++tick) game.Update();
  draw();
  EXPECT_EQ(texts(), std::vector<std::string>{"GET READY! 2"});  // gone before the next second
  scene.CountdownSec = 1;
  show(scene);
  draw();
  EXPECT_EQ(texts().back(), "1");
}

TEST_F(SceneTest, EmptySnapshotDrawsAClearFrameOnly) {
  show(types::ArenaSnapshot{});
  const auto& ops = draw();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, DrawKind::clear);
}

TEST_F(SceneTest, ConfettiBurstReplacesThePiecesWithSeventyInPaletteOrder) {
  // The lock is held to the end because spawnConfettiLocked expects its caller to have it and the
  // pieces read below are guarded by it as well. No show() or draw() may be added under it.
  std::unique_lock lock(GameAccess::mu(game));
  GameAccess::confetti(game) = {{1, 1, 0, 0, {}}};
  GameAccess::spawnConfettiLocked(game);
  ASSERT_EQ(GameAccess::confetti(game).size(), 70u);
  const Color palette[] = {{250, 204, 21, 255},
                           {239, 68, 68, 255},
                           {52, 152, 219, 255},
                           {46, 204, 113, 255},
                           {168, 85, 247, 255}};
  for (size_t i = 0; i < 70; ++i) {
    const confettiDot& dot = GameAccess::confetti(game)[i];
    // Colours go round by index, so 70 pieces make 14 of each. Positions and speeds are random and
    // can only be checked as ranges: the top 288 lines, which is 0.4 of 720, and a downward speed
    // of at least 90.
    EXPECT_EQ(dot.col, palette[i % 5]);
    EXPECT_GE(dot.x, 0);
    EXPECT_LT(dot.x, 1280);
    EXPECT_GE(dot.y, 0);
    EXPECT_LT(dot.y, 288);
    EXPECT_GE(dot.vx, -90);
    EXPECT_LT(dot.vx, 90);
    EXPECT_GE(dot.vy, 90);
    EXPECT_LT(dot.vy, 270);
  }
}

TEST_F(SceneTest, EmojiBecomePicturesOrDropOutOfTheLine) {
  // A gem with its emoji-style selector: a picture, the selector vanishes.
  game.drawCenteredText(canvas, "\xF0\x9F\x92\x8E\xEF\xB8\x8F EVOLVED!", {46, 204, 113, 255}, 300,
                        40);
  auto text = canvas.opsOf(DrawKind::text);
  ASSERT_EQ(text.size(), 1u);
  // The space after the gem belongs to the text and stays; only the gem and its selector leave the
  // string.
  EXPECT_EQ(text[0].text, " EVOLVED!");
  EXPECT_GT(canvas.ops.size(), 1u);  // the picture's shapes
  // A sign the display has no picture for is text, in whichever font has it.
  canvas.ops.clear();
  // clang-format off
  game.drawCenteredText(canvas, "A\xE4\xB8\xAD" "B", {255, 255, 255, 255}, 300, 40);
  text = canvas.opsOf(DrawKind::text);
  ASSERT_EQ(canvas.ops.size(), 1u);
  // A positive width means some font really has the sign. Without this, the centring check below
  // could pass with the sign counted as nothing.
  EXPECT_GT(GameAccess::fontFace(game)->advance("\xE4\xB8\xAD"), 0);
  // The literal is in two pieces because a hex escape takes in all hex digits that follow, and B
  // is one. The compiler joins the pieces afterwards.
  EXPECT_FLOAT_EQ(text[0].x, 300 - GameAccess::fontFace(game)->advance("A\xE4\xB8\xAD" "B") / 2);
  // clang-format on
}

TEST_F(SceneTest, CentredTextNeedsAFaceAndAText) {
  game.drawCenteredText(canvas, "", {255, 255, 255, 255}, 10, 10);
  EXPECT_TRUE(canvas.ops.empty());
  // The text is fine this time, so the missing face alone must stop the drawing.
  GameAccess::fontFace(game).reset();
  game.drawCenteredText(canvas, "hello", {255, 255, 255, 255}, 10, 10);
  EXPECT_TRUE(canvas.ops.empty());
}

// A hostile or broken host can send any finite numbers and any texts; the
// frame must still be drawn and the next one must be unharmed.
TEST_F(SceneTest, WildSnapshotValuesNeitherCrashNorSpoilLaterFrames) {
  types::ArenaSnapshot wild;
  wild.Mode = "boss";
  wild.Phase = "ended";
  wild.WinnerName = std::string(300, 'x') + "\xF0\x9F";  // cut-off UTF-8
  wild.ScreenShake = 1e300;
  wild.MagnetActive = true;
  auto p = player("\xFF\xFE", 1e300, -1e300);
  p.Specie = "";
  p.Element = "??";
  // One heart sign for each of these would need terabytes of text, so the count has to be
  // shortened before the label is built.
  p.Hearts = 1'000'000'000'000;
  p.MaxHP = -5;
  p.Rage = -1'000'000'000;
  // Squaring either speed overflows a double to infinity, so the walking test and whatever uses
  // its result must cope with that.
  p.VX = 1e308, p.VY = 1e308;
  wild.Players = {p, player("nan-free", 640, 360)};
  wild.Players[1].Specie = "no such species";
  auto b = boss();
  b.Scale = 1e9;
  b.Z = -1e9;
  b.PetSpecie = "missing";
  b.DiggingItem = "rocket";
  wild.Boss = b;
  types::ProjectileView shot;
  shot.Element = "fire";
  shot.VX = -1e308;
  shot.X = 5e307;
  wild.Projectiles = {shot};
  wild.Mounds = {{"m9", -1e200, 1e200, "?", true, true}};
  {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::bursts(game) = {{10, 10, "fire", 0.1, 0, true}};
    // The last two numbers of a popup decide its fade. A total of 0 and one of -1 would make a
    // plain division infinite or negative.
    GameAccess::popups(game) = {{"", {}, 0, 0, 5, 0}, {"x", {1, 2, 3, 4}, 1e300, 0, 0, -1}};
    GameAccess::confetti(game) = {{1e300, 1e300, 0, 0, {}}};
  }
  CairoCanvas screen(320, 180);
  // The game's idea of the screen has to match the small canvas, or the calm player below would
  // not land in its middle.
  GameAccess::screenW(game) = 320, GameAccess::screenH(game) = 180;
  show(wild);
  game.Draw(screen);
  game.Draw(canvas);  // also through the recording canvas

  types::ArenaSnapshot calm;
  calm.Players = {player("ok", 640, 360)};
  calm.Players[0].Specie = "ghost";  // a disc in the middle
  {
    std::unique_lock lock(GameAccess::mu(game));
    // Effects live in the game and not in the snapshot, so showing a calm scene would not remove
    // the wild ones.
    GameAccess::bursts(game).clear();
    GameAccess::popups(game).clear();
    GameAccess::confetti(game).clear();
  }
  show(calm);
  game.Draw(screen);
  // At 320 by 180 the arena is drawn at a quarter, so 640, 360 lands on 160, 90 inside the disc.
  // The empty corner must be fully transparent again. Both frames use the same canvas, so paint or
  // drawing state left by the wild one would show here.
  EXPECT_NE(screen.pixelAt(160, 90), 0u);
  EXPECT_EQ(screen.pixelAt(5, 170), 0u);
}

// The bubble is a faint tint: the creature inside stays plainly visible.
TEST_F(SceneTest, ShieldedCreatureShowsThroughItsBubble) {
  types::ArenaSnapshot scene;
  auto p = player("Ava", 640, 400);
  p.Shielded = true;
  scene.Players = {p};
  show(scene);
  CairoCanvas screen(1280, 720);
  game.Draw(screen);
  const uint32_t inside = screen.pixelAt(640, 400);  // the grey sprite (128) under the bubble
  // The shifts pick red, green and blue and skip alpha in the top byte. The bounds lie on both
  // sides of the sprite's 128 and are wide enough for a tint, but a solid bubble near black or
  // white would fall outside.
  for (int shift : {16, 8, 0}) {
    const int channel = static_cast<int>((inside >> shift) & 0xFF);
    EXPECT_GT(channel, 95) << shift;
    EXPECT_LT(channel, 175) << shift;
  }
}

struct box {
  float left, top, right, bottom;
  // All comparisons are strict, so boxes that merely share an edge do not overlap: one ending at
  // 100 and one starting at 100 are clear of each other.
  bool overlaps(const box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

TEST_F(SceneTest, BossDigItemIsDrawnClearOfItsPlate) {
  for (double bossX : {640.0, 1240.0}) {  // room on the right, then none
    types::ArenaSnapshot scene;
    scene.Mode = "boss";
    scene.Boss = boss();
    scene.Boss->X = bossX;
    scene.Boss->DiggingItem = "mushroom";
    scene.Boss->PetActive = false;
    show(scene);
    draw();
    const auto rects = canvas.opsOf(DrawKind::strokeRect);
    // The scene has no phase and no players, so the single outline can only be the boss's plate.
    ASSERT_EQ(rects.size(), 1u);
    const box plate{rects[0].x, rects[0].y, rects[0].x + 180, rects[0].y + 32};
    // The mushroom's cap: radius 16, bobbing 4 either way.
    const auto caps = canvas.opsOf(DrawKind::fillCircle);
    // The boss's shadow is a filled circle too, so the cap is found by its radius and colour and
    // not by its index.
    const auto cap = std::find_if(caps.begin(), caps.end(), [](const DrawOp& op) {
      return op.radius == 16 && op.col == Color{239, 68, 68, 245};
    });
    ASSERT_NE(cap, caps.end());
    // Up and down the box reaches 20, the radius of 16 plus the 4 of the bobbing; sideways the
    // radius is enough.
    const box item{cap->x - 16, cap->y - 20, cap->x + 16, cap->y + 20};
    EXPECT_FALSE(item.overlaps(plate)) << bossX;
    EXPECT_GE(item.left, 0) << bossX;
    EXPECT_LE(item.right, 1280) << bossX;
  }
}

TEST_F(SceneTest, PlatesStayInsideTheWindowAndBelowTheBanner) {
  struct row {
    double x, y;
    const char* phase;
  } rows[] = {
      {200, 30, ""},          // at the top wall
      {640, 60, "fighting"},  // under the banner
      {1270, 300, ""},        // at the right wall
      {10, 700, "fighting"},  // bottom left corner
  };
  // Unmoved, a plate starts at x - 52 and y - 74. The first row would begin at -44, above the
  // window; the second at -14, running into the banner; the third would end at 1322, past the
  // right edge; the last would begin at -42.
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    scene.Phase = r.phase;
    scene.TimeLeftSec = 42;
    scene.Players = {player("Mia", r.x, r.y)};
    show(scene);
    draw();
    const auto plate = canvas.opsOf(DrawKind::strokeRect).at(0);
    EXPECT_GE(plate.x, 0) << r.x;
    EXPECT_LE(plate.x + 104, 1280) << r.x;
    EXPECT_GE(plate.y, 0) << r.y;
    EXPECT_LE(plate.y + 34, 720) << r.y;
    // The phase is a C string, so this asks whether it is non-empty. Rows without a phase have no
    // banner, and the last outline would then be the plate itself.
    if (*r.phase) {
      const auto banner = canvas.opsOf(DrawKind::strokeRect).back();
      const box bannerBox{banner.x, banner.y, banner.x + banner.x1, banner.y + banner.y1};
      // The extra parentheses keep the commas inside the braces from being read as separate macro
      // arguments.
      EXPECT_FALSE((box{plate.x, plate.y, plate.x + 104, plate.y + 34}.overlaps(bannerBox))) << r.x;
    }
    // Text and bars move with the plate.
    const auto rects = canvas.opsOf(DrawKind::fillRect);
    EXPECT_FLOAT_EQ(rects.at(1).y, plate.y + 22);
    EXPECT_NEAR(canvas.opsOf(DrawKind::text).at(0).y, plate.y + 3, 1e-3);
  }
}

TEST_F(SceneTest, LongNamesAreCutWithAnEllipsisAndManyHeartsCounted) {
  const std::string zoe = "Zo\u00eb";
  struct row {
    std::string name;
    int64_t hearts;
    std::string wantStart, wantEnd;
  } rows[] = {
      {"Mia", 3, "Mia \u2665\u2665\u2665", "Mia \u2665\u2665\u2665"},
      {"Mia", 12, "Mia \u2665\u00D712", "Mia \u2665\u00D712"},
      // Hearts give way before the name, which keeps ten characters.
      {"Maximiliana-Josephine", 3, "Maximilian\u2026", " \u2665\u00D73"},
      {"WWWWWWWWWWWWWW", 1, "WWWWWWWWWW\u2026", " \u2665"},
      // Two signs are narrower than their count.
      {zoe + zoe + zoe + zoe + zoe + zoe, 2, "Zo\u00ebZo\u00ebZo\u00ebZ\u2026", " \u2665\u2665"},
      {"Bartholomew-Augustin", 1'000'000'000'000, "B", "000"},
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    auto p = player(r.name, 640, 400);
    p.Hearts = r.hearts;
    scene.Players = {p};
    show(scene);
    draw();
    const std::string text = texts().at(0);
    EXPECT_EQ(text.rfind(r.wantStart, 0), 0u) << text;
    ASSERT_GE(text.size(), r.wantEnd.size());
    EXPECT_EQ(text.substr(text.size() - r.wantEnd.size()), r.wantEnd) << text;
    EXPECT_LE(GameAccess::fontFace(game)->advance(text), 200) << text;
    // The plate holds its text.
    EXPECT_GE(canvas.opsOf(DrawKind::strokeRect).at(0).x1,
              GameAccess::fontFace(game)->advance(text) + 8)
        << text;
    // Cut between characters, never inside one.
    for (char32_t cp : decodeUtf8(text)) EXPECT_NE(cp, U'\uFFFD') << text;
  }
}

TEST_F(SceneTest, DamageTextsStartAboveTheVictimsPlateAndRiseAsBefore) {
  for (int width : {1280, 1920}) {
    GameAccess::screenW(game) = width, GameAccess::screenH(game) = width * 9 / 16;
    types::ArenaSnapshot scene;
    scene.Players = {player("Leo", 640, 400)};
    show(scene);
    types::ArenaEvent hit;
    hit.ID = 1;
    hit.Kind = "damage";
    hit.Text = "-12";
    hit.Element = "fire";
    hit.X = 640, hit.Y = 400 - 28;  // where the host puts it
    {
      std::unique_lock lock(GameAccess::mu(game));
      GameAccess::popups(game).clear();
      // The second width sends the same event again with ID 1. Without going back to 0 it would
      // count as already seen and no popup would appear.
      GameAccess::lastEventID(game) = 0;
      GameAccess::takeInEventsLocked(game, {hit});
    }
    draw();
    const float plateTop = canvas.opsOf(DrawKind::strokeRect).at(0).y;
    const auto popup = canvas.opsOf(DrawKind::text).at(1);
    ASSERT_EQ(popup.text, "-12");
    // Smaller y is higher up. At width 1280 the event arrives at 372 while the plate's top is 400
    // - 74 = 326, so the text must be lifted until its whole line ends at or above the plate.
    EXPECT_LE(popup.y + GameAccess::fontFace(game)->lineHeight(), plateTop) << width;
    // The rise is the same as for any popup: 0.6 arena units a tick.
    game.Update();
    draw();
    // The rise is in arena units and grows with the screen: 0.6 pixels at width 1280 and 0.6 * 1.5
    // = 0.9 at 1920.
    EXPECT_NEAR(canvas.opsOf(DrawKind::text).at(1).y, popup.y - 0.6f * width / 1280, 1e-3) << width;
  }
}

// A dense monitor: every size in pixels doubles, positions still follow the
// arena; at scale 1 the frame is exactly what it always was.
TEST_F(SceneTest, UiScaleGrowsSizesButNotPositions) {
  types::ArenaSnapshot scene;
  scene.Phase = "fighting";
  scene.Players = {player("Mia", 640, 400)};
  scene.Players[0].UltReady = true;
  show(scene);
  const std::vector<DrawOp> plain = draw();
  game.SetUiScale(1);
  const std::vector<DrawOp> same = draw();
  ASSERT_EQ(same.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(same[i].x, plain[i].x) << i;
    EXPECT_EQ(same[i].y, plain[i].y) << i;
    EXPECT_EQ(same[i].radius, plain[i].radius) << i;
    EXPECT_EQ(same[i].lineWidth, plain[i].lineWidth) << i;
    EXPECT_EQ(same[i].text, plain[i].text) << i;
  }

  game.SetUiScale(2);
  EXPECT_FLOAT_EQ(GameAccess::fontFace(game)->pixelSize(), 28);
  draw();
  const auto image = canvas.opsOf(DrawKind::image).at(0);
  EXPECT_FLOAT_EQ(image.scale, 7.2f);
  EXPECT_FLOAT_EQ(image.x, 640 - 115.2f);                        // still centred on the creature
  const auto ring = canvas.opsOf(DrawKind::strokeCircle).at(1);  // after the player's spot
  EXPECT_FLOAT_EQ(ring.x, 640);
  EXPECT_FLOAT_EQ(ring.lineWidth, 7);
  const auto plate = canvas.opsOf(DrawKind::strokeRect).at(0);
  EXPECT_FLOAT_EQ(plate.x, 640 - 104);
  EXPECT_FLOAT_EQ(plate.y, 400 - 115.2f - 8 - 68);  // just above the sprite
  EXPECT_FLOAT_EQ(plate.x1, 208);
  EXPECT_FLOAT_EQ(plate.lineWidth, 3.6f);
  const auto banner = canvas.opsOf(DrawKind::strokeRect).back();
  EXPECT_FLOAT_EQ(banner.x, 640 - 340);
  EXPECT_FLOAT_EQ(banner.y, 24);
  // Text is centred with the larger face's own widths.
  const auto name = canvas.opsOf(DrawKind::text).at(0);
  EXPECT_NEAR(name.x, 640 - GameAccess::fontFace(game)->advance(name.text) / 2, 1e-3);

  // A scale the desktop cannot mean counts as 1.
  game.SetUiScale(std::nan(""));
  EXPECT_EQ(game.UiScale(), 1);
  EXPECT_FLOAT_EQ(GameAccess::fontFace(game)->pixelSize(), 14);
}

// The same scene at 720, 1080 and 2160 lines, every recorded position and
// size taken to 1080 lines: the picture keeps its proportions, within the
// quarter step the scale is rounded to.
TEST(SceneProportions, EveryWindowHeightLooksLike1080Lines) {
  types::ArenaSnapshot scene;
  scene.Phase = "fighting";
  scene.TimeLeftSec = 42;
  types::PlayerView p;
  p.ID = p.Name = "Mia";
  p.Specie = "testling";
  p.Element = "water";
  p.X = 400, p.Y = 400, p.FacingY = 1;
  p.HP = p.MaxHP = 100, p.Hearts = p.MaxHearts = 3;
  p.State = "active";
  scene.Players = {p};
  auto sheet = std::make_shared<Image>();
  sheet->width = 128, sheet->height = 384;
  sheet->pixels.assign(128 * 384, 0xFF808080);

  struct look {
    float spriteSize, spriteX, plateWidth, textSize, bannerWidth;
  };
  auto lookAt = [&](int w, int h) {
    OverlayGame game(w, h);
    GameAccess::sprites(game)["testling"] = cutSpriteSheet(sheet);
    {
      std::unique_lock lock(GameAccess::mu(game));
      GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(scene);
    }
    RecordingCanvas canvas(w, h);
    game.Draw(canvas);
    const float to1080 = 1080.0f / h;
    const auto image = canvas.opsOf(DrawKind::image).at(0);
    const auto rects = canvas.opsOf(DrawKind::strokeRect);
    return look{image.scale * 32 * to1080, image.x * to1080, rects.at(0).x1 * to1080,
                GameAccess::fontFace(game)->pixelSize() * to1080, rects.back().x1 * to1080};
  };
  const look base = lookAt(1920, 1080);
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{2560, 1440}, std::pair{3840, 2160}}) {
    const look other = lookAt(w, h);
    // The scale is the nearest quarter (0.75 for 720 lines' 0.667, 1.25
    // for 1440's 1.333): at most 12.5 % off.
    const float within = 0.13f;
    EXPECT_NEAR(other.spriteSize / base.spriteSize, 1, within) << h;
    EXPECT_NEAR(other.plateWidth / base.plateWidth, 1, within) << h;
    EXPECT_NEAR(other.bannerWidth / base.bannerWidth, 1, within) << h;
    EXPECT_NEAR(other.textSize / base.textSize, 1, within + 0.05f) << h;  // whole pixels
    // Positions follow the arena; the sprite's corner moves with its size.
    EXPECT_NEAR(other.spriteX + other.spriteSize / 2, base.spriteX + base.spriteSize / 2, 0.5f)
        << h;
  }
}

// A call near an edge ("…ximiliana-Josephine ULTRA!" at the left wall)
// moves in so that the whole text is inside the window.
TEST_F(SceneTest, FloatingTextsStayInsideTheWindow) {
  const std::string call = "Maximiliana-Josephine ULTRA!";
  const float width = GameAccess::fontFace(game)->advance(call);
  for (auto [x, y] : {std::pair{5.0, 300.0}, std::pair{1275.0, 300.0}, std::pair{640.0, -30.0},
                      std::pair{640.0, 719.0}, std::pair{640.0, 300.0}}) {
    {
      std::unique_lock lock(GameAccess::mu(game));
      GameAccess::popups(game) = {{call, {250, 204, 21, 255}, x, y, 0, 1.1}};
    }
    show(types::ArenaSnapshot{});
    draw();
    const auto text = canvas.opsOf(DrawKind::text).at(0);
    EXPECT_GE(text.x, 0) << x << " " << y;
    EXPECT_LE(text.x + width, 1280) << x << " " << y;
    EXPECT_GE(text.y, 0) << x << " " << y;
    EXPECT_LE(text.y + GameAccess::fontFace(game)->lineHeight(), 720) << x << " " << y;
    if (x == 640 && y == 300) {
      EXPECT_FLOAT_EQ(text.x, 640 - width / 2);  // unmoved inside
    }
  }
}

// --- layout: creatures stay in the window, labels keep off them and apart ---

// The frame's creatures as drawn: each sprite's rectangle (the test sheets
// are opaque to their edges, so the rectangle is what shows).
std::vector<box> spriteBoxes(const RecordingCanvas& canvas) {
  std::vector<box> out;
  for (const DrawOp& op : canvas.opsOf(DrawKind::image)) {
    out.push_back({op.x, op.y, op.x + op.frame.w * op.scale, op.y + op.frame.h * op.scale});
  }
  return out;
}

// The players' plates with their bars and the boss's, told apart from the
// banner and the house by the height of their pill at UI scale `ui`.
std::vector<box> plateBoxes(const RecordingCanvas& canvas, float ui = 1) {
  std::vector<box> out;
  for (const DrawOp& op : canvas.opsOf(DrawKind::strokeRect)) {
    if (op.y1 == 20 * ui) out.push_back({op.x, op.y, op.x + op.x1, op.y + 34 * ui});
    if (op.y1 == 22 * ui) out.push_back({op.x, op.y, op.x + op.x1, op.y + 32 * ui});
  }
  return out;
}

std::optional<box> bannerBox(const RecordingCanvas& canvas, float ui = 1) {
  for (const DrawOp& op : canvas.opsOf(DrawKind::strokeRect)) {
    if (op.y1 == 30 * ui && op.x1 == 340 * ui) return box{op.x, op.y, op.x + op.x1, op.y + op.y1};
  }
  return std::nullopt;
}

// Each text drawn, as the box of its line.
std::vector<box> textBoxes(const RecordingCanvas& canvas, const FontFace& face) {
  std::vector<box> out;
  for (const DrawOp& op : canvas.opsOf(DrawKind::text)) {
    out.push_back({op.x, op.y, op.x + face.advance(op.text), op.y + face.lineHeight()});
  }
  return out;
}

bool insideWindow(const box& b, float w, float h) {
  return b.left >= 0 && b.top >= 0 && b.right <= w && b.bottom <= h;
}

std::string describe(const box& b) {
  return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" +
         std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

// Every pair of `boxes` apart.
void expectApart(const std::vector<box>& boxes, const std::string& what) {
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(boxes[i].overlaps(boxes[j]))
          << what << " " << describe(boxes[i]) << " and " << describe(boxes[j]);
    }
  }
}

// None of `labels` on any of `under`.
void expectOff(const std::vector<box>& labels, const std::vector<box>& under,
               const std::string& what) {
  for (const box& label : labels) {
    for (const box& thing : under) {
      EXPECT_FALSE(label.overlaps(thing))
          << what << " " << describe(label) << " on " << describe(thing);
    }
  }
}

// A desktop at twice the density gives a 720-line window a scale of 1.5:
// a creature at a wall (46 arena units in) would stick out by 40 pixels.
// It is drawn moved in, only along the axis that needs it.
TEST_F(SceneTest, CreaturesAtEveryWallAreDrawnInsideTheWindow) {
  game.SetUiScale(1.5);
  const float half = 16 * 3.6f * 1.5f;
  struct row {
    double x, y;
    bool movesX, movesY;
  } rows[] = {
      {46, 360, true, false},   {1234, 360, true, false}, {640, 46, false, true},
      {640, 674, false, true},  {46, 46, true, true},     {1234, 674, true, true},
      {640, 360, false, false},
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    scene.Players = {player("Mia", r.x, r.y)};
    show(scene);
    draw();
    const box sprite = spriteBoxes(canvas).at(0);
    EXPECT_TRUE(insideWindow(sprite, 1280, 720)) << r.x << " " << r.y << " " << describe(sprite);
    if (!r.movesX) {
      EXPECT_FLOAT_EQ(sprite.left, r.x - half) << r.x;
    }
    if (!r.movesY) {
      EXPECT_FLOAT_EQ(sprite.top, r.y - half) << r.y;
    }
    // The player's spot stays under the creature.
    const auto spot = canvas.opsOf(DrawKind::fillCircle).at(0);
    EXPECT_FLOAT_EQ(spot.x, (sprite.left + sprite.right) / 2) << r.x;
  }
  // The boss, jumping at the top wall, and its pet at the bottom one.
  types::ArenaSnapshot scene;
  scene.Mode = "boss";
  scene.Boss = boss();
  scene.Boss->Y = 60, scene.Boss->Z = 120;
  scene.Boss->PetX = 1260, scene.Boss->PetY = 710;
  show(scene);
  draw();
  for (const box& sprite : spriteBoxes(canvas)) {
    EXPECT_TRUE(insideWindow(sprite, 1280, 720)) << describe(sprite);
  }
}

// A player at the top wall under the banner: the banner moves aside, and
// the plate, with no room above the creature, goes below it.
TEST_F(SceneTest, NeitherBannerNorPlateCoversACreature) {
  struct row {
    std::vector<std::pair<double, double>> at;
  } rows[] = {
      {{{640, 46}}},                          // under the banner
      {{{200, 46}}},                          // at the top wall
      {{{1234, 46}}},                         // in the top corner
      {{{640, 674}}},                         // at the bottom wall
      {{{470, 46}, {640, 46}, {810, 46}}},    // the banner's whole width taken
      {{{640, 200}, {640, 46}, {400, 300}}},  // one under another
  };
  for (const row& r : rows) {
    types::ArenaSnapshot scene;
    scene.Phase = "fighting";
    scene.TimeLeftSec = 42;
    for (auto [x, y] : r.at) {
      scene.Players.push_back(player("P" + std::to_string(scene.Players.size()), x, y));
    }
    show(scene);
    draw();
    const auto sprites = spriteBoxes(canvas);
    const auto plates = plateBoxes(canvas);
    const auto banner = bannerBox(canvas);
    ASSERT_TRUE(banner.has_value());
    ASSERT_EQ(plates.size(), r.at.size());
    expectOff(plates, sprites, "plate");
    expectOff({*banner}, sprites, "banner");
    expectOff(plates, {*banner}, "plate");
    for (const box& plate : plates) EXPECT_TRUE(insideWindow(plate, 1280, 720)) << describe(plate);
    EXPECT_TRUE(insideWindow(*banner, 1280, 720)) << describe(*banner);
  }
}

// Eight children side by side in two rows, closer than a plate is wide:
// the plates take turns up and down, or lean away from a neighbour, and
// none covers another or any creature.
TEST_F(SceneTest, PlatesOfACrowdKeepApartAndOffTheCreatures) {
  types::ArenaSnapshot scene;
  scene.Phase = "fighting";
  scene.TimeLeftSec = 42;
  for (int i = 0; i < 8; ++i) {
    scene.Players.push_back(
        player("Kid" + std::to_string(i), 500 + 70 * (i % 4), i < 4 ? 300 : 440));
  }
  show(scene);
  draw();
  const auto plates = plateBoxes(canvas);
  ASSERT_EQ(plates.size(), 8u);
  expectApart(plates, "plates");
  expectOff(plates, spriteBoxes(canvas), "plate");
  // Each plate still stands over (or under) its own creature's middle.
  const auto sprites = spriteBoxes(canvas);
  for (size_t i = 0; i < 8; ++i) {
    const float mid = (sprites[i].left + sprites[i].right) / 2;
    EXPECT_LE(plates[i].left, mid) << i;
    EXPECT_GE(plates[i].right, mid) << i;
  }
}

// A hit, a wall bump and a second hit on one child within a fifth of a
// second: the texts start at one spot, and stack there instead of drawing
// over each other, the newest lowest; at the window's top they stack
// downwards. They keep their order as they rise.
TEST_F(SceneTest, PopupsFromOneSpotStackInsteadOfOverlapping) {
  const FontFace& face = *GameAccess::fontFace(game);
  for (double startY : {400.0, 8.0}) {
    {
      std::unique_lock lock(GameAccess::mu(game));
      // Each has risen 0.6 units a tick since it came.
      GameAccess::popups(game) = {
          {"-12", {255, 107, 53, 255}, 640, startY - 0.6 * 12, 0.2, 1.1},
          {"WALL!", {203, 213, 225, 255}, 640, startY - 0.6 * 6, 0.1, 1.1},
          {"-8", {255, 107, 53, 255}, 640, startY, 0, 1.1},
      };
    }
    show(types::ArenaSnapshot{});
    draw();
    auto boxes = textBoxes(canvas, face);
    ASSERT_EQ(boxes.size(), 3u);
    expectApart(boxes, "popups");
    for (const box& b : boxes) EXPECT_TRUE(insideWindow(b, 1280, 720)) << describe(b);
    const auto byAge = [&](const std::string& text) {
      for (const DrawOp& op : canvas.opsOf(DrawKind::text)) {
        if (op.text == text) return op.y;
      }
      return -1.0f;
    };
    const float oldest = byAge("-12"), middle = byAge("WALL!"), newest = byAge("-8");
    if (startY > 100) {
      EXPECT_LT(oldest, middle);
      EXPECT_LT(middle, newest);
    }
    // A tick later all three have risen alike and none has jumped.
    game.Update();
    draw();
    EXPECT_NEAR(byAge("-12"), oldest - 0.6f, 1e-3) << startY;
    EXPECT_NEAR(byAge("WALL!"), middle - 0.6f, 1e-3) << startY;
    if (startY > 100) {
      EXPECT_NEAR(byAge("-8"), newest - 0.6f, 1e-3);
    }
    expectApart(textBoxes(canvas, face), "popups a tick later");
  }
}

// The house corner in a guardian match: the guardian digging at a mound,
// three children at the others and at the door, loot texts and a hit all
// at once. Plates keep off each other and the house's name, the texts off
// each other, the guardian's body stays clear, and all stays in the window.
TEST_F(SceneTest, TheHouseCornerPileUpStaysReadable) {
  types::ArenaSnapshot scene;
  scene.Mode = "boss";
  scene.Phase = "fighting";
  scene.TimeLeftSec = 42;
  scene.House = types::HouseView{1192, 638, false, false};
  scene.Mounds = {{"m1", 1124, 628, "brown", false, true},
                  {"m2", 1150, 582, "green", true, false},
                  {"m3", 1108, 668, "red", false, false}};
  scene.Boss = boss();
  scene.Boss->X = 1124, scene.Boss->Y = 628;
  scene.Boss->PetActive = false;
  scene.Boss->ActionText = "DIGGING!";
  scene.Players = {player("Mia", 1150, 582), player("Maximiliana-Josephine", 1108, 668),
                   player("Leo", 1215, 600)};
  {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::popups(game) = {
        {"\xF0\x9F\x92\x8A +40 HP!", {16, 185, 129, 255}, 1150, 582 - 32 - 3, 0.08, 1.1},
        {"THIEF IN MY YARD!", {99, 102, 241, 255}, 1192, 588, 0.05, 1.1},
        {"-12", {255, 107, 53, 255}, 1108, 668 - 28, 0.02, 1.1, true},
        {"\xE2\x9A\xA1 +FURY!", {250, 204, 21, 255}, 1124, 596, 0, 1.1},
    };
  }
  show(scene);
  draw();
  const FontFace& face = *GameAccess::fontFace(game);
  const auto plates = plateBoxes(canvas);
  ASSERT_EQ(plates.size(), 4u);
  expectApart(plates, "plates");
  std::vector<box> houseName, popups;
  for (const DrawOp& op : canvas.opsOf(DrawKind::text)) {
    const box line{op.x, op.y, op.x + face.advance(op.text), op.y + face.lineHeight()};
    if (op.text == "Gloamfin-Kids") houseName.push_back(line);
    if (op.lineWidth > 0 && op.text != "Gloamfin-Kids" && op.text != "DIGGING!")
      popups.push_back(line);
  }
  ASSERT_EQ(houseName.size(), 1u);
  ASSERT_EQ(popups.size(), 4u);
  expectOff(plates, houseName, "plate");
  expectApart(popups, "popups");
  const box guardian = spriteBoxes(canvas).back();  // the body comes after the players
  expectOff(plates, {guardian}, "plate");
  for (const box& b : plates) EXPECT_TRUE(insideWindow(b, 1280, 720)) << describe(b);
  for (const box& b : popups) EXPECT_TRUE(insideWindow(b, 1280, 720)) << describe(b);
}

TEST_F(SceneTest, ToScreenScalesThenShakes) {
  const ScreenPoint p = game.toScreen(640, 360, 1.5, 1.5, 3, -2);
  // The shake is added in pixels after scaling: 640 * 1.5 + 3 = 963 and 360 * 1.5 - 2 = 538. Added
  // before it, the first would come to 964.5.
  EXPECT_FLOAT_EQ(p.x, 963);
  EXPECT_FLOAT_EQ(p.y, 538);
}

}  // namespace
}  // namespace overlay
