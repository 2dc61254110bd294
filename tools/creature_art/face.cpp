/*
 * Paints facial features as small pixel patterns over a head that has already been drawn into its
 * cell. StampFace picks colours and patterns from the genes and gives each feature two angles on
 * the head's ellipsoid. locate turns those angles into a cell pixel and decides whether the spot
 * faces the viewer and is uncovered, and stamp then writes the pattern around that pixel. The
 * caller's SurfaceTest is asked twice: once with depth for the spot, then without depth for each
 * pixel to be painted.
 */
#include "face.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace creature_art {
namespace {

constexpr Rgb eyeInk{0.11f, 0.09f, 0.19f};
constexpr Rgb eyeShine{1.0f, 1.0f, 1.0f};
constexpr Rgb blushPink{1.0f, 0.55f, 0.66f};
constexpr Rgb mouthInk{0.3f, 0.08f, 0.14f};
constexpr Rgb cheekRed{0.96f, 0.36f, 0.4f};
// Dark eyes vanish in dark fur, so dark heads get glowing cat eyes.
constexpr Rgb glowEye{1.0f, 0.84f, 0.3f};
// A main colour of (0.3, 0.3, 0.4) has luminance 0.09 + 0.177 + 0.044 = 0.311, which is below this
// limit and selects glowEye.
constexpr float darkHeadLuminance = 0.36f;

float luminance(Rgb color) { return 0.3f * color.r + 0.59f * color.g + 0.11f * color.b; }

// A feature drawn for the eye on the viewer's left; `mirrored` patterns
// are flipped for the other eye, the rest keep their shine on one side.
struct Pattern {
  // One character per pixel, with '.' left unpainted and the letters resolved by colorOf. There
  // must be at least one row and all rows must be equally long, since stamp takes the width from
  // the first.
  std::vector<std::string_view> rows;
  bool mirrored = false;
};

Pattern eyePattern(EyeKind kind, bool large) {
  switch (kind) {
    case EyeKind::Round:
      return large ? Pattern{{".kk.", "kwkk", "kkkk", ".kk."}} : Pattern{{"wk", "kk", "kk"}};
    case EyeKind::Big:
      return large ? Pattern{{".kkk.", "kwwkk", "kwkkk", "kkkwk", ".kkk."}}
                   : Pattern{{"wkk", "kkk", "kkk"}};
    case EyeKind::Fierce:
      return large ? Pattern{{"kk..", "kkkk", ".wkk", "..kk"}, true}
                   : Pattern{{"kk.", "wkk", ".kk"}, true};
    case EyeKind::Sleepy:
      return large ? Pattern{{".kk.", "k..k"}} : Pattern{{".k.", "k.k"}};
  }
  return {};
}

// Narrower versions for an eye seen from the side. None sets `mirrored`, so they are stamped as
// written on either half of the head.
Pattern sideEyePattern(EyeKind kind, bool large) {
  switch (kind) {
    case EyeKind::Round:
      return large ? Pattern{{"kk", "wk", "kk", "k."}} : Pattern{{"w", "k", "k"}};
    case EyeKind::Big:
      return large ? Pattern{{"kk.", "wkk", "kkk", ".k."}} : Pattern{{"wk", "kk", "k."}};
    case EyeKind::Fierce:
      return large ? Pattern{{"k..", "wkk", "kk."}} : Pattern{{"k.", "wk"}};
    case EyeKind::Sleepy:
      return large ? Pattern{{"k.", ".k"}} : Pattern{{"k"}};
  }
  return {};
}

struct Palette {
  Rgb eye;
  Rgb mouth;
  Rgb blush;
  Rgb cheek;
};

Rgb colorOf(char code, const Palette& palette) {
  switch (code) {
    case 'k':
      return palette.eye;
    case 'w':
      return eyeShine;
    case 'm':
      return palette.mouth;
    case 'p':
      return palette.blush;
    case 'c':
      return palette.cheek;
    default:
      return {};
  }
}

// A spot on the head, `yaw` across from the middle of the face and
// `pitch` up from the eye line, as seen in the cell.
struct HeadSpot {
  bool visible = false;
  bool sideways = false;
  int x = 0;
  int y = 0;
  float screenX = 0;
};

// Yaw 0 and pitch 0 give the direction (0, 0, 1), the front of the face; positive yaw moves
// towards +x. Scaling that direction by the radii puts the point on the ellipsoid's surface, so no
// radius may be zero.
HeadSpot locate(const HeadFrame& head, const FaceView& view, const SurfaceTest& seen, float yaw,
                float pitch) {
  Vec3 direction{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  Vec3 point = head.center + Vec3{direction.x * head.radii.x, direction.y * head.radii.y,
                                  direction.z * head.radii.z};
  // An ellipsoid's normal is not its radius direction: it follows the point divided by the squared
  // radii, which here reduces to direction / radii.
  Vec3 normal = Normalize(
      {direction.x / head.radii.x, direction.y / head.radii.y, direction.z / head.radii.z});
  Vec3 viewPoint = Apply(view.rotation, point * view.scale);
  Vec3 viewNormal = Apply(view.rotation, normal);
  HeadSpot spot;
  spot.screenX = view.originX + viewPoint.x;
  spot.x = static_cast<int>(std::floor(spot.screenX));
  // The model's y grows upwards and image rows grow downwards, hence the subtraction.
  spot.y = static_cast<int>(std::floor(view.originY - viewPoint.y));
  // True once the normal is turned more than about 48 degrees sideways (the arc tangent of 1.1).
  spot.sideways = std::abs(viewNormal.x) > viewNormal.z * 1.1f;
  // The first test drops spots within about 12 degrees of the outline or behind it; the second
  // drops spots hidden by another part, such as an ear.
  spot.visible = viewNormal.z > 0.2f && seen(spot.x, spot.y, viewPoint.z, head.group);
  return spot;
}

void stamp(const Pattern& pattern, bool flip, const HeadSpot& spot, const Palette& palette,
           const FaceView& view, int headGroup, const SurfaceTest& seen, Image& sheet) {
  int height = static_cast<int>(pattern.rows.size());
  int width = static_cast<int>(pattern.rows.front().size());
  // Even widths cannot be centred and lean right: width 4 covers spot.x - 1 to spot.x + 2, width 3
  // covers spot.x - 1 to spot.x + 1.
  int left = spot.x - (width - 1) / 2;
  int top = spot.y - (height - 1) / 2;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      char code = pattern.rows[static_cast<std::size_t>(row)]
                              [static_cast<std::size_t>(flip ? width - 1 - column : column)];
      if (code == '.') continue;
      int x = left + column;
      int y = top + row;
      // Only onto the head itself, never past its outline.
      if (!seen(x, y, std::nullopt, headGroup)) continue;
      Rgb color = colorOf(code, palette);
      sheet.at(view.sheetLeft + x, view.sheetTop + y) = {ToByte(color.r), ToByte(color.g),
                                                         ToByte(color.b), 255};
    }
  }
}

}  // namespace

void StampFace(const SpeciesGenes& genes, const HeadFrame& head, const FaceView& view,
               const SurfaceTest& seen, Image& sheet) {
  bool large = genes.cellSize > 32;
  Palette palette{luminance(genes.mainColor) < darkHeadLuminance ? glowEye : eyeInk,
                  Mix(Scale(genes.mainColor, 0.3f), mouthInk, 0.6f),
                  Mix(blushPink, genes.mainColor, 0.25f), cheekRed};
  // The projected head centre decides which half of the head a feature is on as seen in this view,
  // which is what flipping depends on.
  float headCenterX = view.originX + Apply(view.rotation, head.center * view.scale).x;
  bool blob = genes.plan == BodyPlan::Blob;
  float eyeSpread = genes.eyes == EyeKind::Big ? 0.44f : 0.4f;
  float eyePitch = blob ? 0.2f : 0.12f;
  auto placeFeature = [&](float yaw, float pitch, const Pattern& front, const Pattern& side) {
    HeadSpot spot = locate(head, view, seen, yaw, pitch);
    if (!spot.visible) return;
    const Pattern& pattern = spot.sideways ? side : front;
    bool onRight = spot.screenX > headCenterX;
    stamp(pattern, onRight && pattern.mirrored, spot, palette, view, head.group, seen, sheet);
  };
  Pattern eye = eyePattern(genes.eyes, large);
  Pattern sideEye = sideEyePattern(genes.eyes, large);
  for (float side = -1; side <= 1; side += 2)
    placeFeature(side * eyeSpread, eyePitch, eye, sideEye);

  // Cheeks replace the blush, and fierce eyes without Cheeks get neither.
  if (genes.has(Extra::Cheeks)) {
    Pattern cheek = large ? Pattern{{".cc.", "cccc", ".cc."}} : Pattern{{"cc", "cc"}};
    for (float side = -1; side <= 1; side += 2)
      placeFeature(side * 0.8f, eyePitch - 0.32f, cheek, cheek);
  } else if (genes.eyes != EyeKind::Fierce) {
    Pattern blush = large ? Pattern{{"ppp"}} : Pattern{{"pp"}};
    for (float side = -1; side <= 1; side += 2)
      placeFeature(side * 0.76f, eyePitch - 0.3f, blush, blush);
  }
  // The beak or snout takes the mouth's place; the model builder sets these flags.
  if (!head.hasBeak && !head.hasSnout) {
    Pattern mouth = large ? Pattern{{"m..m", ".mm."}} : Pattern{{"m.m", ".m."}};
    Pattern sideMouth = large ? Pattern{{"m.", ".m"}} : Pattern{{"m"}};
    placeFeature(0, eyePitch - 0.38f, mouth, sideMouth);
  }
}

}  // namespace creature_art
