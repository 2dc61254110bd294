// The vector drawings of shots, bursts, the house, pickups, boss items,
// mounds, plates and the shield, checked against the recording canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "overlay/cairo_canvas.h"
#include "overlay/effects.h"
#include "overlay/recording_canvas.h"

namespace overlay {
namespace {

// Draws each shape onto a canvas that records its primitives, then checks their number, order,
// geometry and colours. Many checks pick a primitive by its index, so reordering the drawing code
// breaks them even if the picture looks the same. Shots take their jitter from a seeded generator,
// which makes two drawings comparable. The crown at the end is instead painted by Cairo and judged
// by its pixels.
types::ProjectileView shotOf(std::string element, double vx = 300, double vy = 0,
                             bool ult = false) {
  types::ProjectileView shot;
  shot.Element = std::move(element);
  shot.VX = vx;
  shot.VY = vy;
  shot.IsUltimate = ult;
  return shot;
}

// Canvas and generator are new on each call, so equal arguments give equal primitives, and a
// difference between two calls comes from the arguments alone. The place is px and py, not a
// position in the shot.
std::vector<DrawOp> drawShot(const types::ProjectileView& shot, int64_t frame, float px = 500,
                             float py = 300, uint64_t seed = 7) {
  RecordingCanvas canvas;
  std::mt19937_64 rng(seed);
  drawKidsProjectile(canvas, shot, px, py, frame, rng);
  return canvas.ops;
}

// Exact comparison is fine for floats here, because both lists come from the same calculations.
// Only the fields named below count as a difference.
bool sameOps(const std::vector<DrawOp>& a, const std::vector<DrawOp>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].x != b[i].x || a[i].y != b[i].y || a[i].x1 != b[i].x1 ||
        a[i].y1 != b[i].y1 || a[i].radius != b[i].radius || a[i].lineWidth != b[i].lineWidth ||
        !(a[i].col == b[i].col)) {
      return false;
    }
  }
  return true;
}

// Blanks are trimmed at the ends only, so "fi re" is an unknown name and gets the electric colour,
// as the empty name does.
TEST(ElementColor, LooksUpTrimmedLowerCaseNamesAndFallsBackToElectric) {
  struct row {
    const char* name;
    Color want;
  } rows[] = {
      {"fire", {255, 107, 53, 255}},     {"  FiRe ", {255, 107, 53, 255}},
      {"water", {52, 152, 219, 255}},    {"grass", {46, 204, 113, 255}},
      {"electric", {250, 204, 21, 255}}, {"ice", {116, 185, 255, 255}},
      {"psychic", {168, 85, 247, 255}},  {"dragon", {108, 92, 231, 255}},
      {"dark", {148, 163, 184, 255}},    {"fighting", {239, 68, 68, 255}},
      {"normal", {203, 213, 225, 255}},  {"", {250, 204, 21, 255}},
      {"plasma", {250, 204, 21, 255}},   {"fi re", {250, 204, 21, 255}},
  };
  for (const row& r : rows) EXPECT_EQ(elementColor(r.name), r.want) << '"' << r.name << '"';
  // Walks the shared table as well, so an element whose colour there differs from what
  // elementColor answers is caught without a row above.
  for (const types::ElementEntry& entry : types::elementTable) {
    const types::ElementColor c = entry.color;
    EXPECT_EQ(elementColor(entry.name), (Color{c.r, c.g, c.b, 255})) << entry.name;
  }
}

TEST(Projectile, AtRestTrailsToTheLeft) {
  const auto ops = drawShot(shotOf("ice", 0, 0), 0);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].kind, DrawKind::strokeLine);
  // The tail is 75 pixels long and points against the flight: 500 - 75 = 425. A shot at rest has
  // no direction to divide out and is treated as flying right.
  EXPECT_FLOAT_EQ(ops[0].x, 425);
  EXPECT_FLOAT_EQ(ops[0].y, 300);
  EXPECT_FLOAT_EQ(ops[0].x1, 500);
  // A slow drift (speed 1 or less) also counts as at rest.
  const auto slow = drawShot(shotOf("ice", 0, 0.9), 0);
  // If this drift were taken as a direction, the tail would start at (500, 225), above the shot.
  EXPECT_FLOAT_EQ(slow[0].x, 425);
  // Moving down: the tail is above.
  const auto down = drawShot(shotOf("ice", 0, 200), 0);
  EXPECT_FLOAT_EQ(down[0].x, 500);
  EXPECT_FLOAT_EQ(down[0].y, 225);
}

TEST(Projectile, PsychicRingsGrowAndFade) {
  const auto start = drawShot(shotOf("psychic"), 0);
  ASSERT_EQ(start.size(), 3u);
  // At frame 0 the rings lie 5 pixels apart and lose 50 of alpha from one to the next. By frame 16
  // the first has grown from 8 to 24 and faded out.
  const float radii[] = {8, 13, 18};
  const uint8_t alphas[] = {155, 105, 55};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(start[k].kind, DrawKind::strokeCircle);
    EXPECT_FLOAT_EQ(start[k].radius, radii[k]);
    EXPECT_EQ(start[k].col, (Color{192, 132, 252, alphas[k]}));
  }
  const auto later = drawShot(shotOf("psychic"), 16);
  EXPECT_FLOAT_EQ(later[0].radius, 24);
  EXPECT_EQ(later[0].col.a, 0);
}

TEST(Projectile, DarkCorePulsesWithinItsRange) {
  for (bool ult : {false, true}) {
    float least = 1e9, most = 0;
    // 200 frames are enough for the pulse to come within 0.05 of both ends of its swing, 3 pixels
    // either side of the base radius.
    for (int64_t t = 0; t < 200; ++t) {
      const auto ops = drawShot(shotOf("dark", 300, 0, ult), t);
      ASSERT_EQ(ops.size(), 3u);
      const float core = ops[1].radius;
      EXPECT_FLOAT_EQ(ops[0].radius, core + 6);
      EXPECT_FLOAT_EQ(ops[2].radius, core + 2);
      least = std::min(least, core), most = std::max(most, core);
    }
    const float base = ult ? 28 : 14;
    EXPECT_NEAR(least, base - 3, 0.05);
    EXPECT_NEAR(most, base + 3, 0.05);
  }
}

TEST(Projectile, UltimateChangesOnlyFireGrassWaterDarkAndElectric) {
  struct row {
    const char* element;
    bool changes;
  } rows[] = {{"fire", true},      {"grass", true},   {"water", true},   {"dark", true},
              {"electric", true},  {"ice", false},    {"dragon", false}, {"psychic", false},
              {"fighting", false}, {"normal", false}, {"mystery", false}};
  for (const row& r : rows) {
    // Frame, velocity and seed are the same on both sides, so only the ultimate flag can make the
    // drawings differ.
    const bool same = sameOps(drawShot(shotOf(r.element, 300, 0, false), 9),
                              drawShot(shotOf(r.element, 300, 0, true), 9));
    EXPECT_EQ(!same, r.changes) << r.element;
  }
}

TEST(Projectile, EveryElementDrawsAFewPrimitivesAndLightningEndsAtTheShot) {
  std::vector<std::string_view> elements(types::elementNames.begin(), types::elementNames.end());
  // An unknown name must keep within the same bounds as the listed elements.
  elements.push_back("?");
  for (std::string_view el : elements) {
    for (bool ult : {false, true}) {
      const auto ops = drawShot(shotOf(std::string(el), 120, -80, ult), 33);
      EXPECT_GE(ops.size(), 3u) << el;
      EXPECT_LE(ops.size(), 16u) << el;
    }
  }
  for (bool ult : {false, true}) {
    // The padded, capitalised name must still choose the lightning and not the plain drawing for
    // unknown elements.
    const auto ops = drawShot(shotOf(" Electric ", 120, -80, ult), 33);
    std::vector<DrawOp> lines;
    for (const auto& op : ops) {
      if (op.kind == DrawKind::strokeLine) lines.push_back(op);
    }
    ASSERT_EQ(lines.size(), ult ? 14u : 10u);
    // The last line recorded has to end at the shot, so the bolt segments must be drawn towards
    // it.
    EXPECT_FLOAT_EQ(lines.back().x1, 500);
    EXPECT_FLOAT_EQ(lines.back().y1, 300);
    if (ult) {
      EXPECT_FLOAT_EQ(lines.front().y, 20);  // from 280 above
    }
  }
  // The lightning jitters with the generator, frame after frame.
  EXPECT_FALSE(sameOps(drawShot(shotOf("electric"), 5, 500, 300, 1),
                       drawShot(shotOf("electric"), 5, 500, 300, 2)));
}

TEST(Projectile, FireTrailAndUnknownElementsLookAsDescribed) {
  const auto fire = drawShot(shotOf("fire", -400, 0), 0);
  ASSERT_EQ(fire.size(), 6u);
  EXPECT_EQ(fire[0].col, (Color{255, 215, 60, 235}));
  // The trail's fifth primitive fits equal steps from the first: green 215 - 4 * 38 = 63, blue 60
  // - 4 * 12 = 12, alpha 235 - 4 * 32 = 107.
  EXPECT_EQ(fire[4].col, (Color{255, 63, 12, 107}));
  EXPECT_FLOAT_EQ(fire[4].x, 548);  // the trail lies behind a shot flying left
  EXPECT_FLOAT_EQ(fire[4].radius, 7);
  EXPECT_FLOAT_EQ(fire[5].radius, 6);

  const auto plain = drawShot(shotOf("glitter"), 0);
  ASSERT_EQ(plain.size(), 3u);
  // An unknown element borrows the electric colour but not the lightning: it gets three
  // primitives, where electric draws at least ten lines.
  EXPECT_EQ(plain[0].col, (Color{250, 204, 21, 120}));
  EXPECT_EQ(plain[1].col, (Color{250, 204, 21, 255}));
  EXPECT_FLOAT_EQ(plain[2].radius, 4);
  // "normal" is drawn the same way in its own grey.
  EXPECT_EQ(drawShot(shotOf("normal"), 0)[1].col, (Color{203, 213, 225, 255}));
}

TEST(HitBurst, SixSpokesFlyOutwardAndFade) {
  RecordingCanvas fresh, old;
  // The last argument is the share of life left. From 1 to 0 the first spoke's inner end moves
  // from 6 to 22 pixels off the centre, and its length grows from 10 to 22.
  drawHitBurst(fresh, 100, 100, "water", 1);
  drawHitBurst(old, 100, 100, "water", 0);
  ASSERT_EQ(fresh.ops.size(), 6u);
  EXPECT_FLOAT_EQ(fresh.ops[0].x, 106);
  EXPECT_FLOAT_EQ(fresh.ops[0].x1, 116);
  EXPECT_EQ(fresh.ops[0].col, (Color{52, 152, 219, 240}));
  EXPECT_FLOAT_EQ(old.ops[0].x, 122);
  EXPECT_FLOAT_EQ(old.ops[0].x1, 144);
  EXPECT_EQ(old.ops[0].col.a, 0);
}

TEST(House, SleepingAwakeAndShaking) {
  RecordingCanvas asleep, awake, shaking;
  drawMinicasa(asleep, 400, 300, true, false, 0.5);
  drawMinicasa(awake, 400, 300, false, false, 0.5);
  const double elapsed = 0.01;
  drawMinicasa(shaking, 400, 300, false, true, elapsed);

  // Roof: 27 lines stacked into a triangle below the apex.
  const auto roof = [](const RecordingCanvas& c) {
    // Roof lines are told from the other lines by their colour alone, so changing that colour in
    // the drawing makes this count 0.
    int lines = 0;
    for (const auto& op : c.ops)
      lines += op.kind == DrawKind::strokeLine && op.col == Color{220, 38, 38, 245};
    return lines;
  };
  EXPECT_EQ(roof(asleep), 27);
  const auto rects = asleep.opsOf(DrawKind::fillRect);
  const auto awakeRects = awake.opsOf(DrawKind::fillRect);
  // Door and window are the last two rectangles: dark door and blue window when awake.
  EXPECT_EQ(rects[rects.size() - 2].col, (Color{120, 53, 15, 245}));
  EXPECT_EQ(rects.back().col, (Color{250, 204, 21, 210}));
  EXPECT_EQ(awakeRects[awakeRects.size() - 2].col, (Color{15, 23, 42, 245}));
  EXPECT_EQ(awakeRects.back().col, (Color{56, 189, 248, 230}));
  // The flag is up (an extra rectangle) only when awake.
  EXPECT_EQ(awakeRects.size(), rects.size() + 1);

  // The shake is a sine of 6 pixels at 55 radians a second: at 0.01 s, 6 * sin(0.55) = 3.14, so
  // the centre is at 403.14. The cast to float keeps the expected value close to the drawing's own
  // arithmetic.
  const float ox = 400 + 6 * std::sin(55 * static_cast<float>(elapsed));
  EXPECT_FLOAT_EQ(shaking.opsOf(DrawKind::fillRect)[0].x, ox - 30);
  EXPECT_FLOAT_EQ(awake.opsOf(DrawKind::fillRect)[0].x, 370);
}

TEST(DirtMound, KindsHolesAndDigging) {
  const auto draw = [](const char* kind, bool empty, bool digging) {
    RecordingCanvas c;
    drawDirtMound(c, 200, 200, kind, empty, digging, 0.03);
    return c.ops;
  };
  // An unknown kind is drawn as a brown mound.
  EXPECT_TRUE(sameOps(draw("brown", false, false), draw("sparkly", false, false)));
  EXPECT_EQ(draw("red", false, false)[4].col, (Color{253, 224, 71, 245}));
  EXPECT_EQ(draw("green", false, false)[4].col.a, 240);
  EXPECT_EQ(draw("brown", false, false)[0].col, (Color{161, 98, 7, 240}));

  const auto hole = draw("red", true, false);
  ASSERT_EQ(hole.size(), 2u);
  EXPECT_FLOAT_EQ(hole[0].radius, 9);
  EXPECT_FLOAT_EQ(hole[0].y, 203);

  // Digging wins over empty: the same mound that gave a two-part hole above is drawn whole, with
  // the crumbs at indices 6 to 8.
  const auto dug = draw("red", true, true);
  ASSERT_EQ(dug.size(), 9u);  // whole mound plus three crumbs
  // The hop repeats 18 times a second. At 0.03 s the phase is 0.54, so the crumb is 14 * 0.54 =
  // 7.56 up, at y 188.44.
  const float hop = 14 * static_cast<float>(18 * 0.03 - std::floor(18 * 0.03));
  EXPECT_NEAR(dug[8].y, 200 - 4 - hop, 1e-3);
  EXPECT_FLOAT_EQ(dug[6].x, 194);
}

TEST(Pickups, KindsAndTheStarFallback) {
  const auto draw = [](const char* kind) {
    RecordingCanvas c;
    drawPickupItem(c, kind, 50, 60, 1.25);
    return c.ops;
  };
  // Unlike an unknown boss item, which draws nothing, an unknown pickup still shows up, as the
  // star.
  EXPECT_TRUE(sameOps(draw("shield_star"), draw("whatever")));
  EXPECT_EQ(draw("shield_star").size(), 7u);
  const auto berry = draw("berry");
  ASSERT_EQ(berry.size(), 4u);
  EXPECT_EQ(berry[0].col, (Color{239, 68, 68, 245}));
  // The berry swells and shrinks by 8 percent: at 1.25 s, sin(7.5) = 0.938 and the radius is about
  // 15.05.
  EXPECT_NEAR(berry[0].radius, 14 * (1 + 0.08 * std::sin(6 * 1.25)), 1e-4);
  const auto orb = draw("rage_orb");
  ASSERT_EQ(orb.size(), 5u);
  EXPECT_EQ(orb[4].col, (Color{255, 255, 255, 245}));
}

TEST(BossItems, KindsAndUnknown) {
  const auto draw = [](const char* kind) {
    RecordingCanvas c;
    drawBossItem(c, kind, 50, 60, 0);
    return c.ops;
  };
  EXPECT_TRUE(draw("rocket").empty());
  EXPECT_EQ(draw("flower").size(), 4u);
  EXPECT_EQ(draw("medicine").size(), 4u);
  const auto mushroom = draw("mushroom");
  ASSERT_EQ(mushroom.size(), 5u);
  EXPECT_FLOAT_EQ(mushroom[1].radius, 16);
}

TEST(Shield, DrawnOnlyAboveAThreshold) {
  struct row {
    float alpha;
    size_t ops;
    uint8_t fillAlpha, ringAlpha;
  } rows[] = {{0.03f, 0, 0, 0}, {0.04f, 2, 2, 8}, {0.75f, 2, 48, 165}, {1, 2, 65, 220}};
  for (const row& r : rows) {
    RecordingCanvas c;
    drawProtectShield(c, 10, 10, r.alpha);
    ASSERT_EQ(c.ops.size(), r.ops) << r.alpha;
    // Nothing was recorded below the threshold, so indexing the list would read past its end.
    if (r.ops == 0) continue;
    EXPECT_EQ(c.ops[0].col, (Color{56, 189, 248, r.fillAlpha}));
    EXPECT_EQ(c.ops[1].col, (Color{125, 211, 252, r.ringAlpha}));
    EXPECT_FLOAT_EQ(c.ops[1].radius, 48);
  }
}

TEST(Pill, FillThenSquareBorder) {
  RecordingCanvas c;
  drawRoundedPill(c, 1, 2, 3, 4, {1, 1, 1, 1}, {2, 2, 2, 2});
  ASSERT_EQ(c.ops.size(), 2u);
  EXPECT_EQ(c.ops[0].kind, DrawKind::fillRect);
  EXPECT_EQ(c.ops[1].kind, DrawKind::strokeRect);
  EXPECT_FLOAT_EQ(c.ops[1].lineWidth, 1.8f);
  // For a rectangle x1 holds the width, 3, and not the right edge, which would be 4.
  EXPECT_FLOAT_EQ(c.ops[1].x1, 3);
}

}  // namespace
}  // namespace overlay

namespace overlay {
namespace {

// The crown on the boss's plate, at the 14 pixels of the text: a solid band
// under three separate teeth, which a zigzag letter "W" does not have.
TEST(TextIcons, CrownHasASolidBandUnderThreeSeparateTeeth) {
  // Leaves a margin of one pixel around the 14-pixel icon, so its outline is not cut off.
  CairoCanvas canvas(16, 16);
  drawTextIcon(canvas, TextIcon::crown, 1, 1, {});
  const auto alphaAt = [&](int x, int y) { return static_cast<int>(canvas.pixelAt(x, y) >> 24); };
  // Below the notches the crown is solid across its width.
  for (int x = 3; x <= 12; ++x) EXPECT_GT(alphaAt(x, 9), 200) << "band at x " << x;
  // Higher up, the teeth stand apart.
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < 16; ++x) {
    const bool covered = alphaAt(x, 5) > 128;
    // A run is counted at its first covered column, where the column before was not covered. Teeth
    // that touched at this height would merge and give fewer than 3.
    runs += covered && !inside;
    inside = covered;
  }
  EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace overlay
