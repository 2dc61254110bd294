// The desktop's work area through whole frames on the recording canvas:
// the cards, the lobby and the banner stay inside the part the desktop's
// panels leave free while the arena spans the window, and the panels over
// the arena turn see-through, smoothly, while a creature is under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/join_card.h"
#include "overlay/overlay_game.h"
#include "overlay/recording_canvas.h"
#include "tests/overlay/overlay_game_test_access.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

types::PlayerView player(std::string name, double x, double y) {
  types::PlayerView p;
  p.ID = "id-" + name;
  p.Name = std::move(name);
  p.Specie = "testling";
  p.Element = "fire";
  p.X = x, p.Y = y;
  p.FacingY = 1;
  p.HP = 100, p.MaxHP = 100, p.Hearts = 3, p.MaxHearts = 3;
  p.State = "idle";
  return p;
}

// The arena's middle, where nothing placed by the window's edges belongs.
types::ArenaSnapshot sceneIn(const char* phase) {
  types::ArenaSnapshot scene;
  scene.Mode = "pvp";
  scene.Phase = phase;
  scene.Players = {player("Mia", 560, 330), player("Leo", 720, 390)};
  if (std::string_view(phase) == "ended") {
    scene.WinnerID = "id-Mia", scene.WinnerName = "Mia", scene.WinnerSpecie = "testling";
  }
  return scene;
}

// The pixels an operation covers; a text's top left corner only.
ScreenBox extentOf(const DrawOp& op) {
  switch (op.kind) {
    case DrawKind::fillRect:
      return {op.x, op.y, op.x1, op.y1};
    case DrawKind::strokeRect:
      return {op.x - op.lineWidth / 2, op.y - op.lineWidth / 2, op.x1 + op.lineWidth,
              op.y1 + op.lineWidth};
    case DrawKind::fillCircle:
    case DrawKind::strokeCircle: {
      const float r = op.radius + op.lineWidth / 2;
      return {op.x - r, op.y - r, 2 * r, 2 * r};
    }
    case DrawKind::strokeLine:
      return {std::min(op.x, op.x1) - op.lineWidth / 2, std::min(op.y, op.y1) - op.lineWidth / 2,
              std::abs(op.x1 - op.x) + op.lineWidth, std::abs(op.y1 - op.y) + op.lineWidth};
    case DrawKind::image:
      return {op.x, op.y, op.frame.w * op.scale, op.frame.h * op.scale};
    case DrawKind::text:
      return {op.x, op.y, 0, 0};
    case DrawKind::clear:
      break;
  }
  return {};
}

bool inside(const ScreenBox& box, const ScreenBox& area) {
  constexpr float kSlack = 0.5f;
  return box.x >= area.x - kSlack && box.y >= area.y - kSlack &&
         box.right() <= area.right() + kSlack && box.bottom() <= area.bottom() + kSlack;
}

class WorkAreaTest : public testing::Test {
 protected:
  void SetUp() override { code = MakeJoinCode("http://192.168.1.20:47852/"); }

  // A game of `w` by `h` that shows the code, with plain test sheets.
  std::unique_ptr<OverlayGame> gameOf(int w, int h) {
    auto game = std::make_unique<OverlayGame>(w, h);
    GameAccess::giveTestSheets(*game);
    GameAccess::joinCode(*game) = &*code;
    return game;
  }

  static void show(OverlayGame& game, const types::ArenaSnapshot& scene) {
    std::unique_lock lock(GameAccess::mu(game));
    GameAccess::snap(game) = std::make_shared<const types::ArenaSnapshot>(scene);
  }

  std::optional<JoinCode> code;
};

// A 48-pixel taskbar at the bottom (at 1080 lines; as tall again at 4K),
// and a top panel with a dock on the left: every card, the lobby, the
// corner code and the banner keep inside, at every window size.
TEST_F(WorkAreaTest, CardsLobbyAndBannerStayInsideTheWorkArea) {
  struct desk {
    const char* name;
    float left, top, right, bottom;  // taken by panels, in pixels at 1080 lines
  };
  const desk desks[] = {{"taskbar below", 0, 0, 0, 48}, {"panel above, dock left", 64, 32, 0, 0}};
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (const desk& d : desks) {
      const float k = static_cast<float>(h) / 1080;
      const ScreenBox area{d.left * k, d.top * k, w - (d.left + d.right) * k,
                           h - (d.top + d.bottom) * k};
      for (const char* phase : {"warm_up", "countdown", "fighting", "ended"}) {
        SCOPED_TRACE(std::to_string(h) + "p, " + d.name + ", " + phase);
        auto game = gameOf(w, h);
        game->SetWorkArea(area);
        show(*game, sceneIn(phase));
        RecordingCanvas screen(w, h);
        game->Draw(screen);
        ASSERT_GT(screen.ops.size(), 10u);
        for (const DrawOp& op : screen.ops) {
          const ScreenBox box = extentOf(op);
          EXPECT_TRUE(op.kind == DrawKind::clear || inside(box, area))
              << "kind " << static_cast<int>(op.kind) << " at " << box.x << "," << box.y << " to "
              << box.right() << "," << box.bottom() << " " << op.text;
        }
      }
    }
  }
}

TEST_F(WorkAreaTest, TheWorkAreaIsCutToTheWindowAndAnUnusableOneIsTheWholeWindow) {
  const ScreenBox whole{0, 0, 1920, 1080};
  struct row {
    const char* name;
    ScreenBox given, want;
  };
  const float nan = std::nanf("");
  const row rows[] = {
      {"a taskbar", {0, 0, 1920, 1032}, {0, 0, 1920, 1032}},
      // Two monitors side by side: the desktop's area spans both.
      {"across two monitors", {0, 0, 3840, 1032}, {0, 0, 1920, 1032}},
      {"none told", {}, whole},
      {"on another monitor", {1920, 0, 1920, 1032}, whole},
      {"too small for the cards", {0, 0, 1920, 400}, whole},
      {"not a number", {nan, 0, 1920, 1032}, whole},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto game = gameOf(1920, 1080);
    game->SetWorkArea(r.given);
    const ScreenBox got = game->WorkArea();
    EXPECT_EQ(got.x, r.want.x);
    EXPECT_EQ(got.y, r.want.y);
    EXPECT_EQ(got.w, r.want.w);
    EXPECT_EQ(got.h, r.want.h);
  }
}

// How opaque the join card and the lobby were drawn: their titles' tints.
struct panelOpacity {
  float card = -1, lobby = -1;
};

panelOpacity opacityOf(const RecordingCanvas& screen) {
  panelOpacity seen;
  for (const DrawOp& op : screen.opsOf(DrawKind::text)) {
    if (op.text == "Join from a phone or tablet") seen.card = op.tint.a;
    if (op.text.starts_with("Playing now:")) seen.lobby = op.tint.a;
  }
  return seen;
}

// A creature that walks under the join card makes it see-through over a
// few frames, never in one jump, and it comes back the same way a moment
// after the creature has gone; the lobby beside it fades on its own.
TEST_F(WorkAreaTest, TheJoinCardTurnsSeeThroughWhileACreatureIsUnderIt) {
  auto game = gameOf(1920, 1080);
  RecordingCanvas screen(1920, 1080);
  auto frames = [&](int ticks) {
    std::vector<panelOpacity> seen;
    for (int tick = 0; tick < ticks; ++tick) {
      game->Update();
      screen.ops.clear();
      game->Draw(screen);
      seen.push_back(opacityOf(screen));
    }
    return seen;
  };
  auto steps = [](const std::vector<panelOpacity>& seen, float panelOpacity::*of) {
    std::vector<float> out;
    for (size_t i = 1; i < seen.size(); ++i) out.push_back(seen[i].*of - seen[i - 1].*of);
    return out;
  };
  // The largest change from one frame to the next.
  constexpr float kSmooth = 0.06f;

  types::ArenaSnapshot scene = sceneIn("warm_up");
  show(*game, scene);
  for (const panelOpacity& seen : frames(30)) {
    EXPECT_EQ(seen.card, 1.0f);
    EXPECT_EQ(seen.lobby, 1.0f);
  }

  // Mia walks into the card's corner (window 150, 900).
  scene.Players[0].X = 100, scene.Players[0].Y = 600;
  show(*game, scene);
  const auto fading = frames(30);
  EXPECT_NEAR(fading.back().card, 0.25f, 0.01f);
  EXPECT_EQ(fading.back().lobby, 1.0f);
  for (float step : steps(fading, &panelOpacity::card)) {
    EXPECT_LE(step, 0.0f);
    EXPECT_GE(step, -kSmooth);
  }

  // She walks on under the lobby: the card comes back, the lobby fades.
  scene.Players[0].X = 320, scene.Players[0].Y = 640;
  show(*game, scene);
  const auto moving = frames(60);
  // Held a moment first, so a creature along the edge makes no flicker.
  EXPECT_NEAR(moving[15].card, 0.25f, 0.01f);
  EXPECT_EQ(moving.back().card, 1.0f);
  EXPECT_NEAR(moving.back().lobby, 0.25f, 0.01f);
  for (float step : steps(moving, &panelOpacity::card)) {
    EXPECT_GE(step, 0.0f);
    EXPECT_LE(step, kSmooth);
  }
}

}  // namespace
}  // namespace overlay
