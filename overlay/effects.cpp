/*
 * Builds pictures out of plain circles, rectangles and lines on a Canvas, painted back to front so
 * that later shapes cover earlier ones. A projectile enters through `drawKidsProjectile`, which
 * turns its velocity into a `shotPose`, looks up its element in `shotPictures` and lets the entry
 * found there call that element's routine. Movement is worked out afresh on each call from the
 * frame number or elapsed time passed in; only the lightning also draws on the caller's random
 * generator, and so advances it. Element names are trimmed and lower-cased before they are
 * compared, while mound, pickup and dig item kinds must match exactly. Emoji take two steps:
 * `textIconFor` maps a code point to a `TextIcon`, and `drawTextIcon` paints it.
 */
#include "overlay/effects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

#include "overlay/canvas.h"
#include "types/game_words.h"

namespace overlay {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The distribution is built anew for each number, so the generator holds all the state and equal
// seeds give equal bolts.
float uniform01(std::mt19937_64& rng) {
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// `main` paints the heap and the crumbs that fly while digging, `dark` its lower flanks and foot,
// `speck` the two dots on top.
struct moundColors {
  Color main, dark, speck;
};

// Any kind other than red or green, an unknown one included, gets the brown set.
moundColors moundColorsOf(std::string_view kind) {
  if (kind == types::moundKind::red)
    return {{239, 68, 68, 240}, {185, 28, 28, 240}, {253, 224, 71, 245}};
  if (kind == types::moundKind::green)
    return {{34, 197, 94, 240}, {21, 128, 61, 240}, {187, 247, 208, 240}};
  return {{161, 98, 7, 240}, {113, 63, 18, 240}, {217, 119, 6, 240}};
}

// The trail goes down first so that the star lies over its end.
void drawIceShot(Canvas& screen, float px, float py, float sx, float sy, float t) {
  screen.strokeLine(sx, sy, px, py, 6, {125, 211, 252, 160});
  for (int i = 0; i < 3; ++i) {
    const float a = 0.22f * t + i * kPi / 3;
    screen.strokeLine(px - 16 * std::cos(a), py - 16 * std::sin(a), px + 16 * std::cos(a),
                      py + 16 * std::sin(a), 3, {224, 242, 254, 245});
  }
}

void drawDarkShot(Canvas& screen, float px, float py, float t, bool ult) {
  // The radius swings between 11 and 17 pixels, or between 25 and 31 for an ultimate; the halo and
  // the ring follow it.
  float r = 14 + 3 * std::sin(0.4f * t);
  if (ult) r += 14;
  screen.fillCircle(px, py, r + 6, {88, 28, 135, 140});
  screen.fillCircle(px, py, r, {59, 7, 100, 240});
  screen.strokeCircle(px, py, r + 2, 2.2f, {192, 132, 252, 220});
}

void drawFireUltimate(Canvas& screen, float px, float py, float t) {
  for (int i = 0; i < 5; ++i) {
    // Five arms 72 degrees apart, each ending in a bright ball; the red disc drawn afterwards
    // hides where they meet.
    const float a = 0.22f * t + i * 2 * kPi / 5;
    const float ex = px + 34 * std::cos(a), ey = py + 34 * std::sin(a);
    screen.strokeLine(px, py, ex, ey, 7.5f, {249, 115, 22, 230});
    screen.fillCircle(ex, ey, 7.5f, {253, 224, 71, 240});
  }
  screen.fillCircle(px, py, 16, {239, 68, 68, 240});
}

void drawFireShot(Canvas& screen, float px, float py, float nx, float ny, float t) {
  // Disc 0 sits on the shot and each further one 12 pixels back against the flight, smaller and
  // fainter. The 3 * k in the sine shifts the wave from disc to disc, so the tail ripples instead
  // of moving up and down as one.
  for (int k = 0; k < 5; ++k) {
    const float x = px - 12 * k * nx;
    const float y = py - 12 * k * ny + 4 * std::sin(0.4f * (t + 3 * k));
    // The factors keep every channel within a byte for k up to 4: there green is 215 - 152 = 63,
    // blue 60 - 48 = 12 and alpha 235 - 128 = 107. A longer tail needs smaller steps, or the casts
    // wrap round.
    const Color col{255, static_cast<uint8_t>(215 - 38 * k), static_cast<uint8_t>(60 - 12 * k),
                    static_cast<uint8_t>(235 - 32 * k)};
    screen.fillCircle(x, y, 15 - 2.0f * k, col);
  }
  screen.fillCircle(px, py, 6, {255, 250, 210, 245});
}

void drawGrassShot(Canvas& screen, float px, float py, float t, bool ult) {
  for (int k = -1; k <= 1; ++k) {
    // Three blades 0.8 radians apart circle the shot; each starts 14 pixels out and leans 0.9
    // radians away from its spoke, which gives the whirl its direction.
    const float ang = 0.32f * t + 0.8f * k;
    const float lx = px + 14 * std::cos(ang), ly = py + 14 * std::sin(ang);
    screen.strokeLine(lx, ly, lx + 14 * std::cos(ang + 0.9f), ly + 14 * std::sin(ang + 0.9f), 5.5f,
                      {34, 197, 94, 240});
  }
  if (ult) screen.strokeCircle(px, py, 32, 3.5f, {74, 222, 128, 220});
}

void drawWaterShot(Canvas& screen, float px, float py, float nx, float ny, float t, bool ult) {
  for (int k = 0; k < 5; ++k) {
    // An ultimate widens every drop by 8 pixels, so the radii run from 24 down to 16 instead of
    // from 16 down to 8. Alpha ends at 225 - 120 = 105, still within a byte.
    const float r = 16 - 2.0f * k + (ult ? 8 : 0);
    const float x = px - 11 * k * nx;
    const float y = py - 11 * k * ny + 5 * std::cos(0.45f * (t + 2 * k));
    screen.fillCircle(x, y, r, {56, 189, 248, static_cast<uint8_t>(225 - 30 * k)});
    screen.strokeCircle(x, y, r + 2, 1.8f, {255, 255, 255, 200});
  }
}

void drawDragonShot(Canvas& screen, float px, float py) {
  // Three streaks side by side on a diagonal, each falling from the upper left to its own ball.
  // Neither the frame nor the flight direction plays a part.
  for (int k = -1; k <= 1; ++k) {
    const float bx = px + 16 * k, by = py + 10 * k;
    screen.strokeLine(bx - 26, by - 30, bx, by, 4.5f, {99, 102, 241, 195});
    screen.fillCircle(bx, by, 8.5f, {56, 189, 248, 240});
  }
}

void drawPsychicShot(Canvas& screen, float px, float py, int64_t frame) {
  for (int k = 0; k < 3; ++k) {
    // The second remainder keeps the cycle within 0 to 17 even for a negative frame: for k = 0,
    // frame -1 gives -1, then 17. The rings are 5 frames apart, so at frame 0 their cycles are 0,
    // 5 and 10 and their radii 8, 13 and 18.
    const int64_t cycle = ((frame + 5 * k) % 18 + 18) % 18;
    const float r = static_cast<float>(cycle) + 8;
    // Alpha starts at 235 - 80 = 155 and would be -5 at cycle 16; the floor at 0 stops the cast
    // from turning that into a nearly opaque ring.
    screen.strokeCircle(
        px, py, r, 2.5f,
        {192, 132, 252, static_cast<uint8_t>(std::max(235 - 10 * (cycle + 8), int64_t{0}))});
  }
}

// The coloured stroke comes first, so the narrower white one remains visible as its glowing core.
void drawBoltSegment(Canvas& screen, float x0, float y0, float x1, float y1, float outerWidth,
                     Color outer, float innerWidth) {
  screen.strokeLine(x0, y0, x1, y1, outerWidth, outer);
  screen.strokeLine(x0, y0, x1, y1, innerWidth, {255, 255, 255, 245});
}

void drawElectricUltimate(Canvas& screen, float px, float py, std::mt19937_64& rng) {
  // The bolt starts 280 pixels above the shot, up to 9 pixels to either side.
  float prevX = px + 18 * uniform01(rng) - 9, prevY = py - 280;
  for (int i = 1; i <= 7; ++i) {
    const float s = i / 7.0f;
    const float u = uniform01(rng);  // drawn on every step, the last one too
    // At s = 1 the jitter vanishes, so the bolt strikes exactly the shot.
    const float x = i == 7 ? px : px + (1 - s) * (24 * u - 12);
    // The last point is set directly rather than computed, so rounding cannot leave a gap between
    // bolt and shot. The others descend in steps of 40 pixels, the first ending at py - 240.
    const float y = i == 7 ? py : py - 280 + 280 * s;
    drawBoltSegment(screen, prevX, prevY, x, y, 8, {250, 204, 21, 190}, 3.5f);
    prevX = x, prevY = y;
  }
  screen.strokeCircle(px, py, 34, 4, {250, 204, 21, 220});
}

void drawElectricShot(Canvas& screen, float px, float py, float sx, float sy,
                      std::mt19937_64& rng) {
  float prevX = sx, prevY = sy;
  for (int i = 1; i <= 5; ++i) {
    const float s = i / 5.0f;
    float x = sx + (px - sx) * s, y = sy + (py - sy) * s;
    // Only the four inner joints are shifted, by up to 9 pixels each way; the ends stay on the
    // trail's start and on the shot.
    if (i < 5) {
      x += 18 * uniform01(rng) - 9;
      y += 18 * uniform01(rng) - 9;
    } else {
      x = px, y = py;
    }
    drawBoltSegment(screen, prevX, prevY, x, y, 5, {250, 204, 21, 185}, 2.2f);
    prevX = x, prevY = y;
  }
  screen.fillCircle(px, py, 11, {250, 204, 21, 210});
  screen.fillCircle(px, py, 5, {255, 255, 255, 245});
}

void drawFightingShot(Canvas& screen, float px, float py, float nx, float ny) {
  for (int k = 0; k < 3; ++k) {
    // The rings widen from 10 to 20 pixels and fade from 230 to 130 the further they lie behind
    // the shot.
    screen.strokeCircle(px - 14 * k * nx, py - 14 * k * ny, 10 + 5.0f * k, 2.8f,
                        {248, 113, 113, static_cast<uint8_t>(230 - 50 * k)});
  }
}

// A faint halo, a disc in the given colour and a white core, for the "normal" element and for
// names without a picture.
void drawPlainShot(Canvas& screen, float px, float py, Color c) {
  screen.fillCircle(px, py, 16, withAlpha(c, 120));
  screen.fillCircle(px, py, 9, c);
  screen.fillCircle(px, py, 4, {255, 255, 255, 240});
}

}  // namespace

std::string normalizedName(std::string_view name) {
  // The cast matters: `std::isspace` and `std::tolower` are undefined for negative values, which a
  // plain char can hold for bytes above 127.
  const auto isSpace = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
  while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
  // Copied only after the trimming, which merely narrows the view; a name of nothing but spaces
  // becomes an empty string.
  std::string out(name);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The second argument is the element whose entry is used when the name matches none. The table
// holds no alpha, so the result is made opaque.
Color elementColor(std::string_view name) {
  const types::ElementColor c =
      types::elementEntry(normalizedName(name), types::element::electric).color;
  return Color{c.r, c.g, c.b, 255};
}

Color playerColor(int64_t colorIndex) {
  // Far apart in hue and lightness, so that no two are mistaken at a glance.
  static constexpr Color kSlots[] = {
      {239, 68, 68, 255},  {59, 130, 246, 255}, {250, 204, 21, 255}, {34, 197, 94, 255},
      {249, 115, 22, 255}, {168, 85, 247, 255}, {20, 184, 166, 255}, {236, 72, 153, 255},
  };
  constexpr int64_t count = std::size(kSlots);
  // Adding `count` before the second remainder keeps negative indexes inside the table: -1 gives
  // -1, then 7, the last slot, while 8 gives 0.
  return kSlots[((colorIndex % count) + count) % count];
}

void drawRoundedPill(Canvas& screen, float x, float y, float w, float h, Color fill, Color border) {
  screen.fillRect(x, y, w, h, fill);
  screen.strokeRect(x, y, w, h, 1.8f, border);
}

void drawPadlock(Canvas& screen, float cx, float cy, float size, Color col) {
  // A ring whose lower half the body hides is the shackle.
  const float bodyW = 0.8f * size, bodyH = 0.55f * size;
  // Places the body's lower edge at cy + size / 2. For size 20 the body is 11 pixels tall and
  // starts at cy - 1, which is also the centre of the shackle's ring.
  const float bodyTop = cy + size / 2 - bodyH;
  screen.strokeCircle(cx, bodyTop, 0.26f * size, 0.12f * size, col);
  screen.fillRect(cx - bodyW / 2, bodyTop, bodyW, bodyH, col);
  screen.fillCircle(cx, bodyTop + bodyH * 0.45f, 0.07f * size, {15, 23, 42, 255});
}

void drawProtectShield(Canvas& screen, float cx, float cy, float alpha) {
  // A bubble this faint is skipped altogether. Above that, fill and rim fade together, the rim
  // staying the stronger: at 0.5 they get 32.5 and 110 of 255.
  if (alpha <= 0.03f) return;
  screen.fillCircle(cx, cy, 48, {56, 189, 248, alphaOf(65 * alpha)});
  screen.strokeCircle(cx, cy, 48, 2.5f, {125, 211, 252, alphaOf(220 * alpha)});
}

namespace {

// Where and how a shot is drawn: its place, the unit vector of its flight,
// the point its trail starts from, and the animation's clock.
struct shotPose {
  float px = 0, py = 0;
  // The direction used for a shot that hardly moves: to the right, so the tail lies to its left.
  float nx = 1, ny = 0;
  float sx = 0, sy = 0;
  float t = 0;
  int64_t frame = 0;
  bool ult = false;
  // Borrowed from the caller for one drawing. The electric pictures dereference it unchecked, so
  // it must be set before a picture is called.
  std::mt19937_64* rng = nullptr;
};

// One signature for all pictures lets the lookup call any of them; the lambdas capture nothing and
// therefore convert to plain function pointers.
struct shotPicture {
  std::string_view element;
  void (*draw)(Canvas& screen, const shotPose& shot);
};

// Each lambda hands its routine just the parts of the pose it needs. Fire and electric switch to
// another picture for an ultimate, water, grass and dark pass the flag on, and the rest look the
// same either way.
constexpr shotPicture shotPictures[] = {
    {types::element::fire,
     [](Canvas& screen, const shotPose& s) {
       if (s.ult) return drawFireUltimate(screen, s.px, s.py, s.t);
       drawFireShot(screen, s.px, s.py, s.nx, s.ny, s.t);
     }},
    {types::element::water,
     [](Canvas& screen, const shotPose& s) {
       drawWaterShot(screen, s.px, s.py, s.nx, s.ny, s.t, s.ult);
     }},
    {types::element::grass,
     [](Canvas& screen, const shotPose& s) { drawGrassShot(screen, s.px, s.py, s.t, s.ult); }},
    {types::element::electric,
     [](Canvas& screen, const shotPose& s) {
       if (s.ult) return drawElectricUltimate(screen, s.px, s.py, *s.rng);
       drawElectricShot(screen, s.px, s.py, s.sx, s.sy, *s.rng);
     }},
    {types::element::ice,
     [](Canvas& screen, const shotPose& s) { drawIceShot(screen, s.px, s.py, s.sx, s.sy, s.t); }},
    {types::element::psychic,
     [](Canvas& screen, const shotPose& s) { drawPsychicShot(screen, s.px, s.py, s.frame); }},
    {types::element::dragon,
     [](Canvas& screen, const shotPose& s) { drawDragonShot(screen, s.px, s.py); }},
    {types::element::dark,
     [](Canvas& screen, const shotPose& s) { drawDarkShot(screen, s.px, s.py, s.t, s.ult); }},
    {types::element::fighting,
     [](Canvas& screen, const shotPose& s) { drawFightingShot(screen, s.px, s.py, s.nx, s.ny); }},
    {types::element::normal,
     [](Canvas& screen, const shotPose& s) {
       drawPlainShot(screen, s.px, s.py, elementColor(types::element::normal));
     }},
};
static_assert(types::namesEachElementOnce(shotPictures,
                                          [](const shotPicture& entry) { return entry.element; }),
              "every element needs exactly one shot picture");

}  // namespace

void drawKidsProjectile(Canvas& screen, const types::ProjectileView& shot, float px, float py,
                        int64_t frame, std::mt19937_64& rng) {
  const std::string el = normalizedName(shot.Element);
  shotPose pose;
  pose.px = px, pose.py = py;
  pose.t = static_cast<float>(frame);
  pose.frame = frame;
  pose.ult = shot.IsUltimate;
  pose.rng = &rng;
  const float spd = static_cast<float>(std::hypot(shot.VX, shot.VY));
  // Up to a speed of 1 the default direction stays, which also avoids dividing by zero. A velocity
  // of (3, 4) has speed 5 and gives the direction (0.6, 0.8).
  if (spd > 1) {
    pose.nx = static_cast<float>(shot.VX) / spd, pose.ny = static_cast<float>(shot.VY) / spd;
  }
  // Needs the final direction, so it follows the step above. With (0.6, 0.8) the trail starts 45
  // pixels left of the shot and 60 above it.
  pose.sx = px - 75 * pose.nx, pose.sy = py - 75 * pose.ny;

  for (const shotPicture& picture : shotPictures) {
    if (picture.element == el) return picture.draw(screen, pose);
  }
  // Reached only when no entry matches; `elementColor` then supplies its fallback colour.
  drawPlainShot(screen, px, py, elementColor(el));
}

void drawHitBurst(Canvas& screen, float cx, float cy, std::string_view element, float frac) {
  const Color c = elementColor(element);
  const Color spoke = withAlpha(c, alphaOf(240 * frac));
  // The spokes fly outwards as `frac` falls: they span 6 to 16 pixels from the centre at 1 and 22
  // to 44 at 0, growing longer while they fade.
  const float ri = 16 * (1 - frac) + 6, ro = 28 * (1 - frac) + 16;
  for (int i = 0; i < 6; ++i) {
    const float a = i * kPi / 3;
    screen.strokeLine(cx + ri * std::cos(a), cy + ri * std::sin(a), cx + ro * std::cos(a),
                      cy + ro * std::sin(a), 3, spoke);
  }
}

void drawMinicasa(Canvas& screen, float cx, float cy, bool sleeping, bool shaking, double elapsed) {
  const float e = static_cast<float>(elapsed);
  // Everything below is placed from `ox`, so the whole house, shadow and smoke included, shakes
  // together by up to 6 pixels. A new part placed from `cx` would stand still.
  const float ox = shaking ? cx + 6 * std::sin(55 * e) : cx;
  screen.fillCircle(ox, cy + 28, 42, {15, 23, 42, 110});
  screen.fillRect(ox - 30, cy - 8, 60, 36, {254, 243, 199, 245});
  screen.strokeRect(ox - 30, cy - 8, 60, 36, 2, {120, 53, 15, 240});
  screen.fillRect(ox + 14, cy - 38, 10, 18, {180, 83, 9, 245});
  for (int i = 0; i < 3; ++i) {
    // Three puffs about a third of a cycle apart, each starting again at the chimney when its
    // phase wraps. At phase 0.5 a puff has risen 17 pixels, its radius is 7.5 and its alpha 85.
    const float phase = std::fmod(0.9f * e + 0.33f * i, 1.0f);
    screen.fillCircle(ox + 19 + 5 * std::sin(i + 2.5f * e), cy - 42 - 34 * phase, 4 + 7 * phase,
                      {226, 232, 240, alphaOf((1 - phase) * 170)});
  }
  // The gable is stacked from 27 level lines, one pixel apart and two thick so that no gaps show.
  // The last lies at cy - 8 and reaches 37.7 pixels to each side, meeting the eaves line of 38.
  for (int i = 0; i <= 26; ++i) {
    screen.strokeLine(ox - 1.45f * i, cy - 34 + i, ox + 1.45f * i, cy - 34 + i, 2,
                      {220, 38, 38, 245});
  }
  screen.strokeLine(ox - 38, cy - 8, ox + 38, cy - 8, 2.5f, {56, 189, 248, 235});
  const float zigX[] = {ox - 10, ox - 5, ox, ox + 5, ox + 10};
  const float zigY[] = {cy - 23, cy - 11, cy - 19, cy - 11, cy - 23};
  // Five points make four strokes, hence the bound of 4 with i + 1 as the far end.
  for (int i = 0; i < 4; ++i) {
    screen.strokeLine(zigX[i], zigY[i], zigX[i + 1], zigY[i + 1], 3.8f, {56, 189, 248, 230});
  }
  // A second pass, not a second stroke in the loop above: there the next blue stroke would cover
  // the yellow one at each joint.
  for (int i = 0; i < 4; ++i) {
    screen.strokeLine(zigX[i], zigY[i], zigX[i + 1], zigY[i + 1], 2.2f, {250, 204, 21, 255});
  }
  const float mx = ox - 44, my = cy + 10;
  screen.fillRect(mx - 2, my, 4, 20, {120, 53, 15, 245});
  screen.fillRect(mx - 11, my - 9, 22, 11, {146, 64, 14, 245});
  screen.strokeRect(mx - 11, my - 9, 22, 11, 1.4f, {254, 243, 199, 220});
  // The box's red flag lies flat while the house sleeps and stands upright when it is awake.
  if (sleeping) {
    screen.strokeLine(mx + 11, my - 4, mx + 17, my - 4, 2.2f, {239, 68, 68, 235});
  } else {
    screen.strokeLine(mx + 11, my - 4, mx + 11, my - 16, 2.5f, {239, 68, 68, 255});
    screen.fillRect(mx + 11, my - 16, 6, 4, {239, 68, 68, 255});
  }
  // Sleep also swaps door and window: a brown door with a yellow window, against a dark doorway
  // with a blue window when awake.
  screen.fillRect(ox - 9, cy + 6, 18, 22,
                  sleeping ? Color{120, 53, 15, 245} : Color{15, 23, 42, 245});
  screen.fillRect(ox + 13, cy + 4, 11, 11,
                  sleeping ? Color{250, 204, 21, 210} : Color{56, 189, 248, 230});
  screen.strokeRect(ox + 13, cy + 4, 11, 11, 1.2f, {120, 53, 15, 230});
}

void drawPickupItem(Canvas& screen, std::string_view kind, float cx, float cy, double elapsed) {
  const float e = static_cast<float>(elapsed);
  // Swells and shrinks the outline by 8 percent: a radius of 14 runs between about 12.9 and 15.1.
  const float pulse = 1 + 0.08f * std::sin(6 * e);
  if (kind == types::pickupKind::berry) {
    const float r = 14 * pulse;
    screen.fillCircle(cx, cy + 2, r, {239, 68, 68, 245});
    screen.strokeCircle(cx, cy + 2, r, 2, {255, 255, 255, 220});
    screen.fillCircle(cx - 4, cy - 2, 4, {255, 255, 255, 210});
    // The stalk hangs on the pulsing radius, so it rides up and down with the top of the berry.
    screen.strokeLine(cx, cy - r + 2, cx + 8, cy - r - 7, 4.5f, {34, 197, 94, 245});
    return;
  }
  if (kind == types::pickupKind::rageOrb) {
    screen.fillCircle(cx, cy, 17 * pulse, {250, 204, 21, 90});
    screen.strokeCircle(cx, cy, 17 * pulse, 2, {250, 204, 21, 230});
    // The zigzag keeps its size while the disc around it pulses.
    screen.strokeLine(cx + 4, cy - 11, cx - 5, cy + 1, 4.5f, {250, 204, 21, 250});
    screen.strokeLine(cx - 5, cy + 1, cx + 5, cy + 1, 4.5f, {250, 204, 21, 250});
    screen.strokeLine(cx + 5, cy + 1, cx - 4, cy + 12, 4.5f, {255, 255, 255, 245});
    return;
  }
  // Every kind other than the two above ends here as a turning star.
  screen.fillCircle(cx, cy, 16 * pulse, {56, 189, 248, 95});
  const float r = 14 * pulse;
  for (int i = 0; i < 5; ++i) {
    // Corners lie 72 degrees apart, the first pointing up at the start because y grows downwards.
    // Each line skips one corner: from -90 degrees it goes to 54, where the line for i = 2 begins,
    // so five lines close the star.
    const float a1 = 1.6f * e + i * 2 * kPi / 5 - kPi / 2;
    const float a2 = a1 + 4 * kPi / 5;
    screen.strokeLine(cx + r * std::cos(a1), cy + r * std::sin(a1), cx + r * std::cos(a2),
                      cy + r * std::sin(a2), 3, {125, 211, 252, 245});
  }
  screen.fillCircle(cx, cy, 5, {255, 255, 255, 235});
}

void drawBossItem(Canvas& screen, std::string_view kind, float cx, float cy, double elapsed) {
  // All parts hang on this bobbing height, which swings 4 pixels either way; using `cy` further
  // down would tear the item apart. A kind that matches no branch draws nothing.
  const float y = cy + 4 * std::sin(7 * static_cast<float>(elapsed));
  const Color white{255, 255, 255, 245};
  if (kind == types::digItem::flower) {
    screen.strokeLine(cx, y + 4, cx, y + 18, 4, {34, 197, 94, 245});
    screen.fillCircle(cx, y, 16, {249, 115, 22, 245});
    screen.fillCircle(cx, y, 10, {250, 204, 21, 245});
    screen.fillCircle(cx, y, 5, white);
  } else if (kind == types::digItem::medicine) {
    screen.fillRect(cx - 10, y - 8, 20, 22, {16, 185, 129, 245});
    screen.strokeRect(cx - 10, y - 8, 20, 22, 1.8f, {255, 255, 255, 235});
    // The cross is centred on y + 3, the middle of a box that runs from y - 8 to y + 14.
    screen.strokeLine(cx - 5, y + 3, cx + 5, y + 3, 3, white);
    screen.strokeLine(cx, y - 2, cx, y + 8, 3, white);
  } else if (kind == types::digItem::mushroom) {
    screen.fillRect(cx - 7, y + 2, 14, 12, {254, 243, 199, 245});
    screen.fillCircle(cx, y, 16, {239, 68, 68, 245});
    screen.fillCircle(cx - 6, y - 3, 4.5f, white);
    screen.fillCircle(cx + 6, y - 3, 4.5f, white);
    screen.fillCircle(cx, y - 8, 3.8f, white);
  }
}

void drawDirtMound(Canvas& screen, float cx, float cy, std::string_view kind, bool empty,
                   bool digging, double elapsed) {
  // A mound already marked empty still shows its heap while digging goes on; only afterwards does
  // it become a small dark hole, the same for every kind.
  if (empty && !digging) {
    screen.fillCircle(cx, cy + 3, 9, {68, 34, 12, 160});
    screen.strokeCircle(cx, cy + 3, 9, 1.2f, {120, 53, 15, 180});
    return;
  }
  const moundColors colors = moundColorsOf(kind);
  screen.fillCircle(cx, cy + 2, 10, colors.main);
  screen.fillCircle(cx - 5, cy + 4, 6.5f, colors.dark);
  screen.fillCircle(cx + 5, cy + 4, 6.5f, colors.dark);
  screen.fillRect(cx - 11, cy + 5, 22, 4.5f, colors.dark);
  screen.fillCircle(cx - 3, cy, 1.8f, colors.speck);
  screen.fillCircle(cx + 4, cy + 1, 1.8f, colors.speck);
  if (digging) {
    const double hop = 18 * elapsed;
    // The fraction of `hop` carries the crumbs from 0 up to nearly 14 pixels, then they start
    // again. At 0.125 elapsed, hop is 2.25 and the rise 3.5. Taking the fraction in double keeps
    // the motion smooth when `elapsed` is large.
    const float dy = 14 * static_cast<float>(hop - std::floor(hop));
    for (int i = -1; i <= 1; ++i) screen.fillCircle(cx + 6 * i, cy - 4 - dy, 2.5f, colors.main);
  }
}

bool textIconFor(char32_t codePoint, TextIcon& icon) {
  static constexpr std::pair<char32_t, TextIcon> icons[] = {
      {U'\U0001F451', TextIcon::crown}, {U'\U0001F3C6', TextIcon::trophy},
      {U'\U0001F43E', TextIcon::paw},   {U'\U0001F48E', TextIcon::gem},
      {U'\U0001F48A', TextIcon::pill},  {U'\u26A1', TextIcon::bolt},
  };
  // On a miss `icon` keeps its former value, so callers must look at the result first. Single code
  // points are compared: a variation selector such as U+FE0F gets false.
  for (const auto& [point, drawn] : icons) {
    if (point != codePoint) continue;
    icon = drawn;
    return true;
  }
  return false;
}

namespace {

// An icon colour faded with the text it sits in.
Color faded(Color c, float alpha) {
  // The clamp keeps each product within a byte. Colour and alpha shrink together, which gives
  // premultiplied values for the opaque colours used below: gold {250, 204, 21, 255} at 0.5
  // becomes {125, 102, 10, 127}.
  const float f = std::clamp(alpha, 0.0f, 1.0f);
  return Color{static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f),
               static_cast<uint8_t>(c.b * f), static_cast<uint8_t>(c.a * f)};
}

void drawCrown(Canvas& s, float l, float t, float f) {
  const Color gold = faded({250, 204, 21, 255}, f), deep = faded({180, 120, 9, 255}, f);
  // A solid band with three pointed teeth that narrow to a jewel each, so
  // at 14 pixels it reads as a crown, not as a zigzag letter.
  struct toothRow {
    // `y` counts from the icon's top. The left tooth grows rightwards from its outer edge, the
    // right one leftwards, and the middle one by `midHalf` to both sides.
    float y, leftW, midHalf, rightW;
  };
  // Whole-pixel rows: the icon's corner sits on a whole pixel, so the
  // teeth stay crisp.
  constexpr toothRow kTeeth[] = {
      {3, 2, 1, 2}, {4, 2.5f, 1.5f, 2.5f}, {5, 3, 2, 3}, {6, 3.5f, 2.5f, 3.5f}};
  // The teeth widen until they meet: row 3 covers 1 to 3, 6 to 8 and 11 to 13, while row 6 covers
  // 1 to 4.5, 4.5 to 9.5 and 9.5 to 13, a closed line right above the band.
  for (const toothRow& row : kTeeth) {
    s.fillRect(l + 1, t + row.y, row.leftW, 1, gold);
    s.fillRect(l + 7 - row.midHalf, t + row.y, 2 * row.midHalf, 1, gold);
    s.fillRect(l + 13 - row.rightW, t + row.y, row.rightW, 1, gold);
  }
  s.fillRect(l + 1, t + 7, 12, 5, gold);
  s.fillRect(l + 1, t + 12, 12, 1, deep);
  s.fillCircle(l + 1.8f, t + 2.6f, 1.5f, gold);
  s.fillCircle(l + 7, t + 2.1f, 1.5f, gold);
  s.fillCircle(l + 12.2f, t + 2.6f, 1.5f, gold);
  s.fillCircle(l + 7, t + 9.6f, 1.5f, faded({239, 68, 68, 255}, f));
  s.fillCircle(l + 3.6f, t + 9.6f, 1, faded({56, 189, 248, 255}, f));
  s.fillCircle(l + 10.4f, t + 9.6f, 1, faded({56, 189, 248, 255}, f));
}

void drawTrophy(Canvas& s, float l, float t, float f) {
  const Color gold = faded({250, 204, 21, 255}, f), deep = faded({180, 120, 9, 255}, f);
  // The handles are whole rings; the cup painted over them hides their inner parts.
  s.strokeCircle(l + 3, t + 4.5f, 2.2f, 1.3f, gold);
  s.strokeCircle(l + 11, t + 4.5f, 2.2f, 1.3f, gold);
  s.fillRect(l + 3.5f, t + 1, 7, 4, gold);
  // As wide as the cup's rectangle, this disc rounds off its bottom and reaches half a pixel into
  // the stem.
  s.fillCircle(l + 7, t + 5, 3.5f, gold);
  s.fillRect(l + 6.2f, t + 8, 1.6f, 3, deep);
  s.fillRect(l + 4, t + 11, 6, 2.2f, gold);
}

void drawPaw(Canvas& s, float l, float t, float f) {
  const Color pad = faded({254, 243, 199, 255}, f);
  // One large pad below four toes, mirrored about l + 7, the middle of the box.
  s.fillCircle(l + 7, t + 9.5f, 3.2f, pad);
  s.fillCircle(l + 2.8f, t + 6, 1.7f, pad);
  s.fillCircle(l + 5.4f, t + 3.2f, 1.7f, pad);
  s.fillCircle(l + 8.6f, t + 3.2f, 1.7f, pad);
  s.fillCircle(l + 11.2f, t + 6, 1.7f, pad);
}

void drawGem(Canvas& s, float l, float t, float f) {
  const Color light = faded({165, 243, 252, 255}, f), mid = faded({56, 189, 248, 255}, f);
  // A flat crown over a pavilion that narrows to the point.
  s.fillRect(l + 3.5f, t + 2, 7, 3.5f, light);
  s.fillRect(l + 1, t + 5, 12, 1.5f, mid);
  // Two slanted strokes close in on the point and leave a gap between them at the top; the upright
  // stroke fills it and carries the tip down to 12.5.
  s.strokeLine(l + 4.2f, t + 6, l + 7, t + 10.5f, 4.4f, mid);
  s.strokeLine(l + 9.8f, t + 6, l + 7, t + 10.5f, 4.4f, mid);
  s.strokeLine(l + 7, t + 6, l + 7, t + 12.5f, 2.2f, mid);
}

void drawPill(Canvas& s, float l, float t, float f) {
  const Color red = faded({239, 68, 68, 255}, f), white = faded({241, 245, 249, 255}, f);
  s.strokeLine(l + 3.5f, t + 10.5f, l + 7, t + 7, 5, red);
  // The cap's radius is half the stroke's width, so it rounds the outer end; the inner ends meet
  // flush in the middle of the box.
  s.fillCircle(l + 3.5f, t + 10.5f, 2.5f, red);
  s.strokeLine(l + 7, t + 7, l + 10.5f, t + 3.5f, 5, white);
  s.fillCircle(l + 10.5f, t + 3.5f, 2.5f, white);
}

void drawBolt(Canvas& s, float l, float t, float f) {
  const Color yellow = faded({250, 204, 21, 255}, f);
  // Three strokes form the zigzag; the nearly level middle one overlaps both slanted ones so that
  // the joints stay closed.
  s.strokeLine(l + 9, t + 1, l + 4, t + 8, 2.6f, yellow);
  s.strokeLine(l + 3.5f, t + 7.5f, l + 10.5f, t + 6.5f, 2.4f, yellow);
  s.strokeLine(l + 10, t + 6, l + 5, t + 13, 2.6f, yellow);
}

}  // namespace

void drawTextIcon(Canvas& screen, TextIcon icon, float left, float top, ColorScale tint) {
  // Only the tint's alpha is used, so an icon keeps its own colours whatever the colour of the
  // text.
  const float fade = tint.a;
  if (fade <= 0) return;
  // There is no default case, so compilers that check switches over enums can point out a new
  // `TextIcon` without a picture.
  switch (icon) {
    case TextIcon::crown:
      return drawCrown(screen, left, top, fade);
    case TextIcon::trophy:
      return drawTrophy(screen, left, top, fade);
    case TextIcon::paw:
      return drawPaw(screen, left, top, fade);
    case TextIcon::gem:
      return drawGem(screen, left, top, fade);
    case TextIcon::pill:
      return drawPill(screen, left, top, fade);
    case TextIcon::bolt:
      return drawBolt(screen, left, top, fade);
  }
}

}  // namespace overlay
