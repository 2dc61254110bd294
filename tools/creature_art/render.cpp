#include "render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "face.h"
#include "geometry.h"
#include "model.h"

namespace creature_art {
namespace {

constexpr float pi = 3.14159265f;
// The arena is seen a little from above, so backs and heads show depth.
constexpr float cameraPitch = 0.32f;
constexpr float sideTurn = 1.05f;
// Pixels kept free around the creature for the outline.
constexpr int cellMargin = 2;
// Depth step, in pixels, at which a nearer part gets a dividing line.
constexpr float innerLineDepth = 1.6f;
// How far, in pixels, a face spot may lie from the drawn surface and count as seen.
constexpr float faceDepthTolerance = 2.0f;
constexpr Rgb outlineInk{0.09f, 0.06f, 0.14f};
constexpr Rgb highlightTint{1.0f, 0.98f, 0.9f};
constexpr Rgb shadeTint{0.25f, 0.2f, 0.45f};

const Vec3 lightDirection = Normalize({-0.45f, 0.75f, 0.55f});

Mat3 viewRotation(Facing facing) {
  float yaw = 0;
  // A three-quarter turn rather than a flat profile keeps the face inside
  // the outline and a glimpse of the belly in view.
  if (facing == Facing::Left) yaw = -sideTurn;
  if (facing == Facing::Up) yaw = pi;
  return Compose(PitchRotation(cameraPitch), YawRotation(yaw));
}

// A part moved into the cell: view space scaled to pixels, x to the
// right, y up, z towards the viewer.
struct ViewPart {
  Vec3 center;
  Vec3 radii;
  Mat3 axes;
  Rgb color;
  int group;
  Vec3 halfExtent;
};

Vec3 halfExtentOf(const Mat3& axes, Vec3 radii) {
  auto extent = [&](float ax, float ay, float az) {
    return std::sqrt(ax * ax * radii.x * radii.x + ay * ay * radii.y * radii.y +
                     az * az * radii.z * radii.z);
  };
  return {extent(axes.axisX.x, axes.axisY.x, axes.axisZ.x),
          extent(axes.axisX.y, axes.axisY.y, axes.axisZ.y),
          extent(axes.axisX.z, axes.axisY.z, axes.axisZ.z)};
}

std::vector<ViewPart> toView(const PosedModel& model, const Mat3& view, float scale) {
  std::vector<ViewPart> parts;
  parts.reserve(model.parts.size());
  for (const Ellipsoid& part : model.parts) {
    Mat3 axes = Compose(view, part.axes);
    Vec3 radii = part.radii * scale;
    parts.push_back({Apply(view, part.center * scale), radii, axes, part.color, part.group,
                     halfExtentOf(axes, radii)});
  }
  return parts;
}

// Moves the creature front to back so that it turns about its middle: a
// long body with a tail then needs no more room in the side view than its
// length, and does not sweep sideways when it changes direction.
void centerOnTurningAxis(std::array<PosedModel, walkFrameCount>& frames) {
  float back = std::numeric_limits<float>::max();
  float front = std::numeric_limits<float>::lowest();
  for (const PosedModel& model : frames) {
    for (const Ellipsoid& part : model.parts) {
      float reach = halfExtentOf(part.axes, part.radii).z;
      back = std::min(back, part.center.z - reach);
      front = std::max(front, part.center.z + reach);
    }
  }
  float shift = -(back + front) / 2;
  for (PosedModel& model : frames) {
    for (Ellipsoid& part : model.parts) part.center.z += shift;
    model.head.center.z += shift;
  }
}

// Scale and ground point shared by every frame of a species, so the
// creature neither grows nor jumps between frames and rows.
struct Placement {
  float scale = 1;
  float originX = 0;
  float originY = 0;
};

Placement placeInCell(const SpeciesGenes& genes,
                      const std::array<PosedModel, walkFrameCount>& frames) {
  float cell = static_cast<float>(genes.cellSize);
  float unit = cell / 32.0f;
  float minY = std::numeric_limits<float>::max();
  float maxY = std::numeric_limits<float>::lowest();
  float maxX = 0;
  for (int facing = 0; facing < facingRows; ++facing) {
    Mat3 view = viewRotation(static_cast<Facing>(facing));
    for (const PosedModel& model : frames) {
      for (const ViewPart& part : toView(model, view, unit)) {
        minY = std::min(minY, part.center.y - part.halfExtent.y);
        maxY = std::max(maxY, part.center.y + part.halfExtent.y);
        maxX = std::max(maxX, std::abs(part.center.x) + part.halfExtent.x);
      }
    }
  }
  float room = cell - 2 * cellMargin;
  float fit = std::min({1.0f, room / (maxY - minY), room / (2 * maxX)});
  Placement placement;
  placement.scale = unit * fit;
  placement.originX = cell / 2;
  placement.originY = cell - cellMargin + minY * fit;
  return placement;
}

// What the camera sees at one pixel of a cell.
struct Sample {
  bool filled = false;
  float depth = std::numeric_limits<float>::lowest();
  Vec3 normal;
  Rgb color;
  int group = 0;
};

class CellCanvas {
 public:
  explicit CellCanvas(int size) : size_(size), samples_(static_cast<std::size_t>(size) * size) {}

  int size() const { return size_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < size_ && y < size_; }
  Sample& at(int x, int y) { return samples_[static_cast<std::size_t>(y) * size_ + x]; }
  const Sample& at(int x, int y) const { return samples_[static_cast<std::size_t>(y) * size_ + x]; }

 private:
  int size_;
  std::vector<Sample> samples_;
};

// Casts the pixel's ray (towards the viewer) through one part; true with
// the nearest surface point's depth and normal if it hits.
bool intersect(const ViewPart& part, float x, float y, float& depth, Vec3& normal) {
  Vec3 origin = ApplyInverse(part.axes, Vec3{x, y, 0} - part.center);
  Vec3 direction = ApplyInverse(part.axes, {0, 0, 1});
  Vec3 o{origin.x / part.radii.x, origin.y / part.radii.y, origin.z / part.radii.z};
  Vec3 d{direction.x / part.radii.x, direction.y / part.radii.y, direction.z / part.radii.z};
  float a = Dot(d, d);
  float b = 2 * Dot(o, d);
  float c = Dot(o, o) - 1;
  float discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return false;
  float t = (-b + std::sqrt(discriminant)) / (2 * a);
  Vec3 local = origin + direction * t;
  Vec3 localNormal{local.x / (part.radii.x * part.radii.x), local.y / (part.radii.y * part.radii.y),
                   local.z / (part.radii.z * part.radii.z)};
  normal = Normalize(Apply(part.axes, localNormal));
  depth = t;
  return true;
}

void rasterize(const std::vector<ViewPart>& parts, const Placement& placement, CellCanvas& canvas) {
  for (const ViewPart& part : parts) {
    int left = static_cast<int>(std::floor(placement.originX + part.center.x - part.halfExtent.x));
    int right = static_cast<int>(std::ceil(placement.originX + part.center.x + part.halfExtent.x));
    int top = static_cast<int>(std::floor(placement.originY - part.center.y - part.halfExtent.y));
    int bottom = static_cast<int>(std::ceil(placement.originY - part.center.y + part.halfExtent.y));
    for (int py = std::max(top, 0); py <= std::min(bottom, canvas.size() - 1); ++py) {
      for (int px = std::max(left, 0); px <= std::min(right, canvas.size() - 1); ++px) {
        float x = static_cast<float>(px) + 0.5f - placement.originX;
        float y = placement.originY - (static_cast<float>(py) + 0.5f);
        float depth = 0;
        Vec3 normal;
        if (!intersect(part, x, y, depth, normal)) continue;
        Sample& sample = canvas.at(px, py);
        if (sample.filled && sample.depth >= depth) continue;
        sample = {true, depth, normal, part.color, part.group};
      }
    }
  }
}

// Four flat tones per colour, chosen by how much the surface faces the light.
Rgb shade(const Sample& sample) {
  float light = Dot(sample.normal, lightDirection);
  if (light > 0.72f) return Mix(sample.color, highlightTint, 0.3f);
  if (light > 0.15f) return sample.color;
  if (light > -0.3f) return Mix(Scale(sample.color, 0.8f), shadeTint, 0.1f);
  return Mix(Scale(sample.color, 0.62f), shadeTint, 0.2f);
}

Rgb outlineOf(Rgb color) { return Mix(Scale(color, 0.3f), outlineInk, 0.55f); }
Rgb innerLineOf(Rgb color) { return Mix(Scale(color, 0.5f), outlineInk, 0.3f); }

constexpr std::array<std::array<int, 2>, 4> neighbours{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

// A pixel of a farther part next to a clearly nearer part of another
// group becomes a line, so ears, arms and tails stand out from the body.
bool bordersNearerPart(const CellCanvas& canvas, int x, int y) {
  const Sample& here = canvas.at(x, y);
  for (auto [dx, dy] : neighbours) {
    if (!canvas.inside(x + dx, y + dy)) continue;
    const Sample& other = canvas.at(x + dx, y + dy);
    if (other.filled && other.group != here.group && other.depth > here.depth + innerLineDepth)
      return true;
  }
  return false;
}

// The colour of an empty pixel touching the creature, if any.
bool outlineAt(const CellCanvas& canvas, int x, int y, Rgb& color) {
  for (auto [dx, dy] : neighbours) {
    if (!canvas.inside(x + dx, y + dy)) continue;
    const Sample& other = canvas.at(x + dx, y + dy);
    if (other.filled) {
      color = outlineOf(other.color);
      return true;
    }
  }
  return false;
}

Pixel opaque(Rgb color) { return {ToByte(color.r), ToByte(color.g), ToByte(color.b), 255}; }

void paintCell(const CellCanvas& canvas, Image& sheet, int left, int top) {
  for (int y = 0; y < canvas.size(); ++y) {
    for (int x = 0; x < canvas.size(); ++x) {
      const Sample& sample = canvas.at(x, y);
      Rgb color;
      if (sample.filled) {
        color = bordersNearerPart(canvas, x, y) ? innerLineOf(sample.color) : shade(sample);
      } else if (!outlineAt(canvas, x, y, color)) {
        continue;
      }
      sheet.at(left + x, top + y) = opaque(color);
    }
  }
}

void renderCell(const SpeciesGenes& genes, const PosedModel& model, const Placement& placement,
                Facing facing, Image& sheet, int left, int top) {
  Mat3 view = viewRotation(facing);
  CellCanvas canvas(genes.cellSize);
  rasterize(toView(model, view, placement.scale), placement, canvas);
  paintCell(canvas, sheet, left, top);
  FaceView faceView{view, placement.scale, placement.originX, placement.originY, left, top};
  StampFace(
      genes, model.head, faceView,
      [&](int x, int y, std::optional<float> depth, int group) {
        if (!canvas.inside(x, y)) return false;
        const Sample& sample = canvas.at(x, y);
        return sample.filled && sample.group == group &&
               (!depth || std::abs(sample.depth - *depth) < faceDepthTolerance);
      },
      sheet);
}

void mirrorCell(Image& sheet, int cell, int fromLeft, int fromTop, int toLeft, int toTop) {
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      sheet.at(toLeft + cell - 1 - x, toTop + y) = sheet.at(fromLeft + x, fromTop + y);
    }
  }
}

}  // namespace

Image RenderSheet(const SpeciesGenes& genes) {
  int cell = genes.cellSize;
  Image sheet(cell * sheetColumns, cell * sheetRows);
  std::array<PosedModel, walkFrameCount> frames;
  for (int frame = 0; frame < walkFrameCount; ++frame)
    frames[static_cast<std::size_t>(frame)] = BuildPosedModel(genes, frame);
  centerOnTurningAxis(frames);
  Placement placement = placeInCell(genes, frames);
  for (Facing facing : {Facing::Down, Facing::Left, Facing::Up}) {
    int row = static_cast<int>(facing);
    for (int frame = 0; frame < walkFrameCount; ++frame) {
      renderCell(genes, frames[static_cast<std::size_t>(frame)], placement, facing, sheet,
                 frame * cell, row * cell);
    }
  }
  // Facing right is facing left seen in a mirror, pixel for pixel.
  int rightRow = static_cast<int>(Facing::Right);
  int leftRow = static_cast<int>(Facing::Left);
  for (int frame = 0; frame < walkFrameCount; ++frame) {
    mirrorCell(sheet, cell, frame * cell, leftRow * cell, frame * cell, rightRow * cell);
  }
  return sheet;
}

}  // namespace creature_art
