/*
 * Builds a creature for one walk frame as a list of coloured ellipsoids, plus a head frame that
 * tells the face code where to draw. ModelBuilder first lays out the body plan, which fills in
 * bodyCenter_, bodyRadii_, tailRoot_ and the head; ears, horns, wings, tails and extras are then
 * attached to those anchors, so they cannot run earlier. The walk pose is worked out once up front
 * and shifts feet, body and loose parts as they are placed. All of this happens in unscaled units
 * with the ground at y = 0, and one last step multiplies everything by the stage size.
 */
#include "model.h"

#include <array>
#include <cmath>

namespace creature_art {
namespace {

constexpr float pi = 3.14159265f;
constexpr Rgb noseColor{0.16f, 0.12f, 0.19f};
constexpr Rgb ivory{1.0f, 0.96f, 0.86f};
constexpr Rgb blushPink{1.0f, 0.6f, 0.72f};
constexpr Rgb flameOrange{1.0f, 0.52f, 0.16f};
constexpr Rgb flameYellow{1.0f, 0.84f, 0.25f};
constexpr Rgb flameWhite{1.0f, 0.97f, 0.75f};
constexpr Rgb beakOrange{1.0f, 0.68f, 0.22f};
constexpr Rgb beakYellow{1.0f, 0.88f, 0.32f};
constexpr Rgb eggCream{1.0f, 0.96f, 0.86f};
constexpr Rgb petalPink{1.0f, 0.55f, 0.72f};

// Evolved forms are bigger overall, with longer legs and a head that is
// smaller next to the body: they read as grown-up versions of the first form.
// First forms stay small so that even a third stage fits a 32-pixel cell.
struct Proportions {
  // Applied to the whole model at the very end, so the factors below are relative to it: a stage 3
  // head ends up 1.16 * 0.88 = 1.02 times its base size, against 0.84 in stage 1.
  float size;
  float head;
  float body;
  float legs;
  float parts;  // ears, tails, horns and wings
};

Proportions proportionsFor(int stage) {
  switch (stage) {
    case 1:
      return {0.84f, 1.0f, 1.0f, 1.0f, 1.0f};
    case 2:
      return {1.04f, 0.93f, 1.1f, 1.35f, 1.15f};
    // Stage 3, and also any value other than 1 or 2.
    default:
      return {1.16f, 0.88f, 1.2f, 1.7f, 1.3f};
  }
}

// The four walk frames: 0 and 2 are the strides, 1 and 3 the passing poses
// with one foot lifted and the body a little higher.
struct WalkPose {
  // Index 0 is the foot at negative x and index 1 the one at positive x; the layout methods rely
  // on this order.
  std::array<float, 2> footSwing;  // forward offset of the left and right foot
  std::array<float, 2> footLift;
  float bob;
  float sway;
  float tailYaw;
  float flap;
  float flicker;
};

// A quarter turn per frame. Frame 0 has swing 1 and lift 0, so the feet are at +1.6 and -1.6;
// frame 1 has swing 0 and lift 1, so foot 0 is raised by 1.1 and the body by 0.7. Frames 2 and 3
// are the same with the feet exchanged.
WalkPose walkPose(int frame) {
  float phase = static_cast<float>(frame) * pi / 2;
  float swing = std::cos(phase);
  float lift = std::sin(phase);
  WalkPose pose{};
  pose.footSwing = {1.6f * swing, -1.6f * swing};
  pose.footLift = {lift > 0 ? 1.1f * lift : 0.0f, lift < 0 ? -1.1f * lift : 0.0f};
  // The absolute value lifts the body in both passing poses, while sway and tail below change sign
  // between them and so swing to either side.
  pose.bob = 0.7f * std::abs(lift);
  pose.sway = 0.6f * lift;
  pose.tailYaw = 0.3f * lift;
  pose.flap = 0.7f * swing;
  pose.flicker = 0.5f * lift;
  return pose;
}

// Collects the parts of one model in one pose. An instance is meant for a single Build call.
class ModelBuilder {
 public:
  ModelBuilder(const SpeciesGenes& genes, int frame)
      : genes_(genes), pose_(walkPose(frame)), proportions_(proportionsFor(genes.stage)) {}

  // The order matters: attachments read the anchors set by the layout, and scaling must come after
  // the last part is added. A second call on the same builder would append all parts again and
  // scale the earlier ones twice.
  PosedModel Build() {
    switch (genes_.plan) {
      case BodyPlan::Biped:
        layOutBiped();
        break;
      case BodyPlan::Quadruped:
        layOutQuadruped();
        break;
      case BodyPlan::Blob:
        layOutBlob();
        break;
      case BodyPlan::Bird:
        layOutBird();
        break;
    }
    addEars();
    addHorns();
    addWings();
    addTails();
    addExtras();
    scaleToStage();
    return model_;
  }

 private:
  // Hands out a fresh id for a body part. Ellipsoids that share an id count as one part, which is
  // how the face code tells head pixels from the rest. Numbers can have gaps, since some callers
  // take an id and then draw nothing.
  int newGroup() { return nextGroup_++; }

  void add(Vec3 center, Vec3 radii, Rgb color, int group, Mat3 axes = {}) {
    model_.parts.push_back({center, radii, axes, color, group});
  }

  void sphere(Vec3 center, float radius, Rgb color, int group) {
    add(center, {radius, radius, radius}, color, group);
  }

  // An ellipsoid whose long axis points along `along` and whose thinnest
  // axis is as close to `thinHint` as the long axis allows.
  void stretched(Vec3 center, Vec3 along, float alongRadius, float wideRadius, float thinRadius,
                 Vec3 thinHint, Rgb color, int group) {
    // `along` need not have unit length. Removing the hint's share along axisY leaves the part at
    // right angles to it, so the hint must not be parallel to `along`: nothing would be left, and
    // Normalize would fall back to (0, 1, 0), which need not be perpendicular.
    Vec3 axisY = Normalize(along);
    Vec3 axisZ = Normalize(thinHint - axisY * Dot(thinHint, axisY));
    Vec3 axisX = Cross(axisY, axisZ);
    // The radii follow the order of the axes: wide on x, long on y, thin on z.
    add(center, {wideRadius, alongRadius, thinRadius}, color, group, {axisX, axisY, axisZ});
  }

  // Spheres along a quadratic curve from `from` to `to`, tapering from
  // one radius to the other; links past tipFrom take the tip colour.
  void chain(Vec3 from, Vec3 control, Vec3 to, float fromRadius, float toRadius, int links,
             Rgb color, Rgb tipColor, float tipFrom, int group) {
    for (int link = 0; link < links; ++link) {
      // t runs from 0 to 1 with both ends included. A single link would divide by zero, so it is
      // placed at `to` instead.
      float t = links == 1 ? 1.0f : static_cast<float>(link) / static_cast<float>(links - 1);
      float u = 1 - t;
      // The curve starts at `from` and ends at `to` but is only pulled towards `control`: halfway
      // along it is a quarter of each end plus half the control point.
      Vec3 point = from * (u * u) + control * (2 * u * t) + to * (t * t);
      // With 7 links and tipFrom 0.62, t takes the values 0, 0.17, 0.33, 0.5, 0.67, 0.83 and 1, so
      // the last three spheres get the tip colour.
      sphere(point, fromRadius + (toRadius - fromRadius) * t, t >= tipFrom ? tipColor : color,
             group);
    }
  }

  void chain(Vec3 from, Vec3 control, Vec3 to, float fromRadius, float toRadius, int links,
             Rgb color, int group) {
    // t never exceeds 1, so a limit of 2 switches the tip colour off.
    chain(from, control, to, fromRadius, toRadius, links, color, color, 2.0f, group);
  }

  // Ears, horns, tails and wings grow a little faster than the body on
  // evolution; the whole model is scaled by the stage size at the end.
  float partScale() const { return proportions_.parts / proportions_.size; }

  // Beak and bird legs in orange, or in yellow where orange would melt
  // into an orange body.
  Rgb beakColor() const {
    Rgb main = genes_.mainColor;
    // Sum of the differences per channel. A body of (1.0, 0.6, 0.3) is 0 + 0.08 + 0.08 = 0.16 away
    // from the orange, so it gets the yellow.
    float distance = std::abs(main.r - beakOrange.r) + std::abs(main.g - beakOrange.g) +
                     std::abs(main.b - beakOrange.b);
    return distance < 0.45f ? beakYellow : beakOrange;
  }

  Rgb footColor() const { return Mix(Scale(genes_.mainColor, 0.82f), genes_.accentColor, 0.15f); }
  // Falls back to the main colour, so callers that use it without tipFrom, such as the round ears,
  // also come out right for a species without Tips.
  Rgb tipColor() const { return genes_.has(Extra::Tips) ? genes_.accentColor : genes_.mainColor; }
  float tipFrom() const { return genes_.has(Extra::Tips) ? 0.62f : 2.0f; }

  // Records where the head is without drawing anything. Ears, horns, several extras and the face
  // code work from this frame, so it has to match an ellipsoid that is drawn under the same group.
  void setHead(Vec3 center, Vec3 radii, int group) {
    model_.head.center = center;
    model_.head.radii = radii;
    model_.head.group = group;
  }

  void addHead(Vec3 center, Vec3 radii) {
    int group = newGroup();
    add(center, radii, genes_.mainColor, group);
    setHead(center, radii, group);
  }

  void addBelly(Vec3 center, Vec3 radii, int group) {
    add(center, radii, genes_.bellyColor, group);
  }

  // The centre is placed one vertical radius up, so a foot that is not lifted just touches the
  // ground at y = 0. Each foot has its own group.
  void addFeet(float spread, float z, Vec3 radii, Rgb color) {
    for (int side = 0; side < 2; ++side) {
      float x = side == 0 ? -spread : spread;
      add({x, radii.y + pose_.footLift[static_cast<std::size_t>(side)],
           z + pose_.footSwing[static_cast<std::size_t>(side)]},
          radii, color, newGroup());
    }
  }

  void addArms(Vec3 shoulder, float spread) {
    bool fists = genes_.has(Extra::Fists);
    for (int side = -1; side <= 1; side += 2) {
      // Each arm takes the swing of the opposite foot. In frame 0 the foot at negative x is 1.6
      // forward while the arm on that side gets -1.6 * 0.7 = -1.12.
      float swing = pose_.footSwing[side < 0 ? 1 : 0] * 0.7f;
      Vec3 root = shoulder + Vec3{side * spread, 0, 0.6f};
      Vec3 hand = root + Vec3{side * 0.9f, -2.4f, 0.8f + swing};
      int group = newGroup();
      stretched((root + hand) * 0.5f, hand - root, 2.2f, 1.3f, 1.3f, {0, 0, 1}, genes_.mainColor,
                group);
      // The fist joins the arm's group, so the two count as one part.
      if (fists) sphere(hand + Vec3{0, -0.3f, 0.2f}, 2.1f, genes_.accentColor, group);
    }
  }

  void layOutBiped() {
    const Proportions& p = proportions_;
    float legHeight = 1.0f * p.legs;
    bodyRadii_ = Vec3{3.9f, 4.0f, 3.6f} * p.body;
    // In stage 1 without bob this is 1.4 + 1.0 + 4.0 * 0.8 = 5.6, which puts the underside of the
    // body at 1.6, below the tops of the feet at 2.6, so they join without a leg.
    bodyCenter_ = {pose_.sway, 1.4f + legHeight + bodyRadii_.y * 0.8f + pose_.bob, 0};
    addFeet(2.5f * p.body, 0.3f, {1.8f, 1.3f, 2.3f}, footColor());
    // Holds for stages 2 and 3, with leg factors 1.35 and 1.7. It must follow the two body
    // assignments, because addLegs takes the hip height from them.
    if (p.legs > 1.2f) addLegs(2.3f * p.body, 0.2f, 1.5f);
    int bodyGroup = newGroup();
    add(bodyCenter_, bodyRadii_, genes_.mainColor, bodyGroup);
    addBelly(bodyCenter_ + Vec3{0, -0.4f, bodyRadii_.z * 0.42f},
             {bodyRadii_.x * 0.72f, bodyRadii_.y * 0.78f, bodyRadii_.z * 0.62f}, bodyGroup);
    addArms(bodyCenter_ + Vec3{0, bodyRadii_.y * 0.25f, 0}, bodyRadii_.x * 0.92f);
    Vec3 headRadii = Vec3{6.8f, 6.0f, 5.8f} * p.head;
    // The head takes 0.4 of the sway on top of the body's own, so it swings a little further. The
    // factors 0.55 and 0.72 add up to less than two full radii, which sinks the head into the
    // body.
    addHead(bodyCenter_ + Vec3{pose_.sway * 0.4f, bodyRadii_.y * 0.55f + headRadii.y * 0.72f, 0.4f},
            headRadii);
    tailRoot_ = bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.3f, -bodyRadii_.z * 0.85f};
  }

  // Upper legs between feet and body for the longer-legged evolved forms.
  void addLegs(float spread, float z, float radius) {
    float top = bodyCenter_.y - bodyRadii_.y * 0.5f;
    for (int side = 0; side < 2; ++side) {
      float x = side == 0 ? -spread : spread;
      float lift = pose_.footLift[static_cast<std::size_t>(side)];
      float swing = pose_.footSwing[static_cast<std::size_t>(side)];
      Vec3 foot{x, 1.4f + lift, z + swing * 0.8f};
      Vec3 hip{x * 0.9f, top, z};
      // Half the distance would just reach foot and hip; the extra 0.4 pushes both ends into their
      // neighbours so that no gap shows.
      stretched((foot + hip) * 0.5f, hip - foot, Length(hip - foot) * 0.5f + 0.4f, radius, radius,
                {0, 0, 1}, genes_.mainColor, newGroup());
    }
  }

  void layOutQuadruped() {
    const Proportions& p = proportions_;
    float legHeight = 1.0f * p.legs;
    bodyRadii_ = Vec3{4.2f, 3.7f, 5.8f} * p.body;
    bodyCenter_ = {pose_.sway * 0.5f, 1.2f + legHeight + bodyRadii_.y * 0.9f + pose_.bob, -1.8f};
    float spread = 2.6f * p.body;
    float frontZ = bodyCenter_.z + bodyRadii_.z * 0.55f;
    float backZ = bodyCenter_.z - bodyRadii_.z * 0.6f;
    for (int leg = 0; leg < 4; ++leg) {
      // Diagonal pairs step together.
      int side = leg % 2;
      bool front = leg < 2;
      // Legs 0 and 1 are the front pair and 2 and 3 the back pair. The back pair swaps the index,
      // so leg 0 (front, negative x) and leg 3 (back, positive x) share phase 0, while legs 1 and
      // 2 share phase 1.
      std::size_t phase = static_cast<std::size_t>(front ? side : 1 - side);
      float x = side == 0 ? -spread : spread;
      float z = (front ? frontZ : backZ) + pose_.footSwing[phase];
      float footY = 1.3f + pose_.footLift[phase];
      int group = newGroup();
      Vec3 foot{x, footY, z};
      // The hip ignores the swing and stays fixed to the body, so the leg tilts and changes length
      // as the foot moves.
      Vec3 hip{x, bodyCenter_.y - bodyRadii_.y * 0.3f, (front ? frontZ : backZ)};
      stretched((foot + hip) * 0.5f, hip - foot, Length(hip - foot) * 0.5f + 0.5f, 1.6f, 1.6f,
                {0, 0, 1}, genes_.mainColor, group);
      add(foot + Vec3{0, 0, 0.4f}, {1.7f, 1.3f, 1.9f}, footColor(), group);
    }
    int bodyGroup = newGroup();
    add(bodyCenter_, bodyRadii_, genes_.mainColor, bodyGroup);
    addBelly(bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.3f, bodyRadii_.z * 0.35f},
             {bodyRadii_.x * 0.72f, bodyRadii_.y * 0.7f, bodyRadii_.z * 0.68f}, bodyGroup);
    Vec3 headRadii = Vec3{5.8f, 5.2f, 5.0f} * p.head;
    // Placed ahead of the body as well as above it, which is why the body itself is centred 1.8
    // behind the origin.
    addHead({pose_.sway, bodyCenter_.y + bodyRadii_.y * 0.8f + headRadii.y * 0.4f,
             bodyCenter_.z + bodyRadii_.z * 0.85f + headRadii.z * 0.35f},
            headRadii);
    tailRoot_ = bodyCenter_ + Vec3{0, bodyRadii_.y * 0.2f, -bodyRadii_.z * 0.9f};
  }

  void layOutBlob() {
    const Proportions& p = proportions_;
    bodyRadii_ = Vec3{6.8f, 6.2f, 6.2f} * p.body;
    bodyCenter_ = {pose_.sway, 1.0f + bodyRadii_.y + pose_.bob, 0};
    addFeet(3.2f * p.body, 0.8f, {2.0f, 1.1f, 2.0f}, footColor());
    int bodyGroup = newGroup();
    add(bodyCenter_, bodyRadii_, genes_.mainColor, bodyGroup);
    addBelly(bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.38f, bodyRadii_.z * 0.35f},
             {bodyRadii_.x * 0.6f, bodyRadii_.y * 0.5f, bodyRadii_.z * 0.68f}, bodyGroup);
    // A blob has no separate head: the body serves as one, under the body's group, so the face
    // code accepts body pixels as head pixels. The belly shares the group too and can therefore
    // carry features.
    setHead(bodyCenter_ + Vec3{0, bodyRadii_.y * 0.1f, 0}, bodyRadii_ * 0.98f, bodyGroup);
    // Unlike the biped, a blob has arms only to carry its fists.
    if (genes_.has(Extra::Fists))
      addArms(bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.1f, 0}, bodyRadii_.x * 0.95f);
    tailRoot_ = bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.4f, -bodyRadii_.z * 0.9f};
  }

  void layOutBird() {
    const Proportions& p = proportions_;
    bodyRadii_ = Vec3{4.8f, 5.2f, 4.6f} * p.body;
    bodyCenter_ = {pose_.sway, 2.4f * p.legs + bodyRadii_.y * 0.9f + pose_.bob, -0.3f};
    for (int side = 0; side < 2; ++side) {
      float x = side == 0 ? -1.9f : 1.9f;
      float lift = pose_.footLift[static_cast<std::size_t>(side)];
      float swing = pose_.footSwing[static_cast<std::size_t>(side)];
      int group = newGroup();
      Vec3 foot{x, 0.7f + lift, 0.8f + swing};
      Vec3 hip{x, bodyCenter_.y - bodyRadii_.y * 0.6f, 0};
      // The control point is the midpoint, so the chain is a straight thin leg from foot to hip.
      chain(foot, (foot + hip) * 0.5f, hip, 0.6f, 0.7f, 5, beakColor(), group);
      add(foot + Vec3{0, 0, 0.6f}, {1.4f, 0.7f, 1.9f}, beakColor(), group);
    }
    int bodyGroup = newGroup();
    add(bodyCenter_, bodyRadii_, genes_.mainColor, bodyGroup);
    addBelly(bodyCenter_ + Vec3{0, -0.6f, bodyRadii_.z * 0.4f},
             {bodyRadii_.x * 0.72f, bodyRadii_.y * 0.75f, bodyRadii_.z * 0.64f}, bodyGroup);
    Vec3 headRadii = Vec3{5.0f, 4.7f, 4.7f} * p.head;
    Vec3 headCenter =
        bodyCenter_ + Vec3{pose_.sway * 0.4f, bodyRadii_.y * 0.7f + headRadii.y * 0.7f, 0.6f};
    addHead(headCenter, headRadii);
    // The beak gets its own group, which keeps the face code from stamping features onto it.
    stretched(headCenter + Vec3{0, -headRadii.y * 0.22f, headRadii.z * 0.95f}, {0, -0.3f, 1}, 1.7f,
              1.4f, 0.9f, {0, 1, 0}, beakColor(), newGroup());
    // Tells the face code to leave out the painted mouth.
    model_.head.hasBeak = true;
    tailRoot_ = bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.2f, -bodyRadii_.z * 0.85f};
  }

  // Lies inside the head, at about 0.91 of the way to the surface, so whatever grows from here has
  // its base covered. `side` is -1 or 1. The ribbons start from it as well.
  Vec3 earRoot(float side) const {
    const HeadFrame& head = model_.head;
    return head.center +
           Vec3{side * head.radii.x * 0.55f, head.radii.y * 0.72f, -head.radii.z * 0.1f};
  }

  void addEars() {
    // Ears follow the head factor as well as the part factor, so they keep in step with a head
    // that gets relatively smaller on evolution.
    float size = partScale() * proportions_.head * 1.05f;
    if (genes_.plan == BodyPlan::Blob) size *= 1.1f;
    Rgb inner = Mix(genes_.bellyColor, blushPink, 0.35f);
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
      float side = sideIndex == 0 ? -1.0f : 1.0f;
      Vec3 root = earRoot(side);
      int group = newGroup();
      // Offsets are written for the ear at positive x; multiplying x by `side` mirrors them for
      // the other one.
      auto at = [&](float x, float y, float z) { return root + Vec3{side * x, y, z} * size; };
      switch (genes_.ears) {
        case EarKind::None:
          break;
        case EarKind::Pointy:
          chain(root, at(1.0f, 2.6f, 0), at(2.0f, 5.4f, -0.3f), 2.3f * size, 0.45f * size, 7,
                genes_.mainColor, tipColor(), tipFrom(), group);
          chain(at(0.1f, 0.5f, 1.0f), at(0.9f, 2.4f, 0.9f), at(1.6f, 4.2f, 0.5f), 1.3f * size,
                0.35f * size, 5, inner, group);
          break;
        case EarKind::Round:
          sphere(at(0.8f, 1.0f, 0), 2.5f * size, tipColor(), group);
          // Reaches 1.3 + 1.5 = 2.8 forward against 2.5 for the outer sphere, so the inner colour
          // shows at the front and not from behind.
          sphere(at(0.8f, 1.0f, 1.3f), 1.5f * size, inner, group);
          break;
        case EarKind::Long:
          chain(root, at(0.8f, 4.2f, -0.5f), at(1.5f, 8.6f, -1.2f), 1.9f * size, 1.4f * size, 9,
                genes_.mainColor, tipColor(), tipFrom(), group);
          chain(at(0.1f, 1.2f, 0.9f), at(0.8f, 4.3f, 0.5f), at(1.3f, 7.4f, -0.2f), 1.0f * size,
                0.8f * size, 7, inner, group);
          break;
        case EarKind::Fin:
          stretched(at(2.4f, 0.6f, -0.4f), {side, 0.55f, -0.35f}, 3.2f * size, 2.0f * size,
                    0.7f * size, {0, 0, 1}, genes_.accentColor, group);
          break;
        case EarKind::Leaf:
          stretched(at(1.2f, 2.7f, 0), {side * 0.45f, 1, 0}, 3.4f * size, 1.7f * size, 0.6f * size,
                    {0, 0, 1}, genes_.accentColor, group);
          break;
        case EarKind::Tuft:
          chain(root, at(0.8f, 1.8f, -0.1f), at(1.4f, 3.6f, -0.3f), 1.7f * size, 0.4f * size, 5,
                genes_.mainColor, tipColor(), tipFrom(), group);
          break;
        case EarKind::Antenna:
          chain(at(-0.2f, 0, 0), at(0.4f, 2.6f, 0.4f), at(1.6f, 5.0f, 0.6f), 0.55f * size,
                0.45f * size, 6, Scale(genes_.mainColor, 0.6f), group);
          sphere(at(1.7f, 5.2f, 0.6f), 1.3f * size, genes_.accentColor, group);
          break;
      }
    }
  }

  Rgb hornColor() const { return Mix(genes_.accentColor, ivory, 0.3f); }

  void addHorns() {
    const HeadFrame& head = model_.head;
    float size = partScale();
    Vec3 c = head.center;
    Vec3 r = head.radii;
    switch (genes_.horns) {
      case HornKind::None:
        break;
      case HornKind::Single: {
        Vec3 root = c + Vec3{0, r.y * 0.82f, r.z * 0.35f};
        chain(root, root + Vec3{0, 2.6f, 0.6f} * size, root + Vec3{0, 5.0f, -0.2f} * size,
              1.5f * size, 0.35f * size, 7, hornColor(), newGroup());
        break;
      }
      case HornKind::Pair:
        // Each horn is a group of its own, while the three spikes of a crest share one.
        for (float side = -1; side <= 1; side += 2) {
          Vec3 root = c + Vec3{side * r.x * 0.4f, r.y * 0.8f, -r.z * 0.05f};
          chain(root, root + Vec3{side * 1.0f, 2.8f, -0.6f} * size,
                root + Vec3{side * 2.6f, 4.6f, -2.0f} * size, 1.3f * size, 0.35f * size, 7,
                hornColor(), newGroup());
        }
        break;
      case HornKind::Crest: {
        int group = newGroup();
        for (int spike = 0; spike < 3; ++spike) {
          // Angles 1.15, 1.6 and 2.05 run over the head from the front: the first spike leans
          // forwards, the second stands almost upright at a quarter turn (1.57), and the third
          // leans back.
          float angle = 1.15f + 0.45f * static_cast<float>(spike);
          Vec3 normal{0, std::sin(angle), std::cos(angle)};
          // The factor 0.92 starts the spike slightly below the head's surface, so its base does
          // not float.
          Vec3 root = c + Vec3{0, r.y * normal.y, r.z * normal.z} * 0.92f;
          float length = (spike == 1 ? 3.6f : 2.8f) * size;
          chain(root, root + normal * (length * 0.5f), root + normal * length + Vec3{0, 0, -0.6f},
                1.3f * size, 0.3f * size, 5, genes_.accentColor, group);
        }
        break;
      }
    }
  }

  void addWings() {
    float size = partScale();
    WingKind wings = genes_.wings;
    // A bird always has wings, if need be small ones, even when its genes name none.
    if (wings == WingKind::None && genes_.plan == BodyPlan::Bird) wings = WingKind::Small;
    for (float side = -1; side <= 1; side += 2) {
      Vec3 root = bodyCenter_ +
                  Vec3{side * bodyRadii_.x * 0.55f, bodyRadii_.y * 0.35f, -bodyRadii_.z * 0.55f};
      switch (wings) {
        case WingKind::None:
          break;
        case WingKind::Small: {
          // The flap tilts the wing: the y share goes from 0.8 + 0.35 = 1.15 in frame 0 to 0.45 in
          // frame 2.
          Vec3 along{side, 0.8f + pose_.flap * 0.5f, -0.4f};
          stretched(
              root + Normalize(along) * (2.2f * size), along, 3.0f * size, 1.9f * size, 0.6f,
              {0, 0, 1},
              genes_.plan == BodyPlan::Bird ? Scale(genes_.mainColor, 0.9f) : genes_.accentColor,
              newGroup());
          break;
        }
        case WingKind::Big: {
          int group = newGroup();
          Vec3 tip = root + Vec3{side * 6.5f, 5.0f + pose_.flap * 1.6f, -2.4f} * size;
          // Raising the control point 1.2 above the midpoint arches the wing bone.
          chain(root, (root + tip) * 0.5f + Vec3{0, 1.2f, 0} * size, tip, 1.0f * size, 0.6f * size,
                9, Scale(genes_.mainColor, 0.8f), group);
          if (genes_.plan == BodyPlan::Bird) {
            Vec3 along = tip - root;
            stretched((root + tip) * 0.5f + Vec3{side * 0.3f, -1.6f * size, -0.5f}, along,
                      Length(along) * 0.55f, 2.6f * size, 0.6f, {0, 0, 1},
                      Mix(genes_.mainColor, genes_.accentColor, 0.5f), group);
            // Leaves the switch, not the loop over the sides, so a bird gets a feathered panel in
            // place of the membrane and the second wing is still built.
            break;
          }
          // A bat-like membrane: scallops hanging from the wing bone.
          for (int scallop = 0; scallop < 3; ++scallop) {
            // The scallops hang at 0.3, 0.6 and 0.9 of the bone, with half lengths of 3.4, 2.8 and
            // 2.2, so they get shorter towards the tip.
            float t = 0.3f + 0.3f * static_cast<float>(scallop);
            Vec3 anchor = root + (tip - root) * t;
            float length = (3.4f - 0.6f * static_cast<float>(scallop)) * size;
            Vec3 hang{side * (0.2f + 0.25f * static_cast<float>(scallop)), -1, -0.25f};
            // Moving the centre down by 0.75 of the half length leaves the upper quarter above the
            // anchor, overlapping the bone.
            stretched(anchor + Normalize(hang) * (length * 0.75f), hang, length, 1.9f * size, 0.5f,
                      {0, 0, 1}, genes_.accentColor, group);
          }
          break;
        }
        case WingKind::Bug: {
          Rgb pane = Mix(genes_.bellyColor, Rgb{1, 1, 1}, 0.45f);
          int group = newGroup();
          Vec3 upper{side, 1.1f + pose_.flap * 0.6f, -0.6f};
          // The flap enters with the opposite sign and half the strength, so the lower pane sinks
          // as the upper one rises.
          Vec3 lower{side, 0.1f - pose_.flap * 0.3f, -0.7f};
          stretched(root + Normalize(upper) * (3.2f * size), upper, 3.8f * size, 2.1f * size, 0.5f,
                    {0, 0, 1}, pane, group);
          stretched(root + Normalize(lower) * (2.4f * size), lower, 2.8f * size, 1.6f * size, 0.5f,
                    {0, 0, 1}, Mix(pane, genes_.accentColor, 0.3f), group);
          break;
        }
      }
    }
  }

  void addTails() {
    // Extra::Tails makes three tails in all, the side ones turned by 0.7 radians, about 40
    // degrees. If the tail kind is None, nothing is drawn either way.
    addTail(0);
    if (genes_.has(Extra::Tails)) {
      addTail(-0.7f);
      addTail(0.7f);
    }
  }

  // One tail grown from tailRoot_, turned by `spread` about the vertical
  // axis and swung by the walk.
  void addTail(float spread) {
    float size = partScale();
    Mat3 turn = YawRotation(pose_.tailYaw + spread);
    // Offsets are given for a tail pointing straight back, towards negative z, then turned and
    // scaled around the root. Shapes that need a direction instead of a point apply `turn`
    // themselves.
    auto at = [&](float x, float y, float z) {
      return tailRoot_ + Apply(turn, Vec3{x, y, z} * size);
    };
    int group = newGroup();
    switch (genes_.tail) {
      case TailKind::None:
        break;
      case TailKind::Thin:
        chain(tailRoot_, at(0, 2.5f, -3.5f), at(0, 6.5f, -4.2f), 1.0f * size, 0.9f * size, 9,
              genes_.mainColor, tipColor(), tipFrom(), group);
        if (genes_.has(Extra::Tips))
          sphere(at(0, 6.8f, -4.2f), 1.5f * size, genes_.accentColor, group);
        break;
      case TailKind::Bolt: {
        constexpr std::array<Vec3, 5> zigzag{
            {{0, 0, 0}, {0, 2.4f, -2.6f}, {0, 3.4f, -1.6f}, {0, 6.2f, -4.4f}, {0, 7.6f, -3.2f}}};
        // Five points make four straight segments. Each ends 0.35 wider than it starts, which is
        // the starting width of the next, so the bolt widens without steps.
        for (std::size_t segment = 0; segment + 1 < zigzag.size(); ++segment) {
          Vec3 from = at(zigzag[segment].x, zigzag[segment].y, zigzag[segment].z);
          Vec3 to = at(zigzag[segment + 1].x, zigzag[segment + 1].y, zigzag[segment + 1].z);
          float width = 0.9f + 0.35f * static_cast<float>(segment);
          // True for segment 3 alone, the last one, as 3 + 2 reaches the 5 points.
          bool tip = genes_.has(Extra::Tips) && segment + 2 >= zigzag.size();
          chain(from, (from + to) * 0.5f, to, width * size, (width + 0.35f) * size, 4,
                tip ? genes_.accentColor : genes_.mainColor, group);
        }
        break;
      }
      case TailKind::Flame: {
        chain(tailRoot_, at(0, 1.6f, -2.4f), at(0, 3.6f, -3.4f), 1.0f * size, 1.2f * size, 6,
              genes_.mainColor, group);
        Vec3 base = at(0, 4.2f, -3.6f);
        // The flame is a part separate from the tail that carries it, and its colours are fixed
        // whatever the genes say.
        int flame = newGroup();
        sphere(base, 2.3f * size, flameOrange, flame);
        // The middle and top spheres move in opposite directions, by 0.5 in frames 1 and 3, and
        // line up again in frames 0 and 2.
        sphere(base + Vec3{pose_.flicker, 1.9f, 0.2f} * size, 1.6f * size, flameYellow, flame);
        sphere(base + Vec3{-pose_.flicker, 3.3f, 0.1f} * size, 0.9f * size, flameWhite, flame);
        break;
      }
      case TailKind::Fluffy: {
        Vec3 along = Apply(turn, Vec3{0, 1, -0.8f});
        Vec3 center = at(0, 3.0f, -2.8f);
        stretched(center, along, 4.0f * size, 2.7f * size, 2.5f * size, {1, 0, 0}, genes_.mainColor,
                  group);
        // Sits 3.0 along a half length of 4.0 with radius 1.8, so it sticks out 0.8 beyond the end
        // as a coloured tip.
        sphere(center + Normalize(along) * (3.0f * size), 1.8f * size,
               genes_.has(Extra::Tips) ? genes_.accentColor : genes_.bellyColor, group);
        break;
      }
      case TailKind::Fin:
        chain(tailRoot_, at(0, 0.8f, -2.4f), at(0, 1.4f, -4.0f), 1.5f * size, 1.0f * size, 5,
              genes_.mainColor, group);
        // The hint along x makes the fin thin from side to side: it shows its broad face in a side
        // view and its edge from behind. The leaf tail below does the same.
        stretched(at(0, 2.6f, -4.6f), Apply(turn, Vec3{0, 1, -0.8f}), 3.0f * size, 2.2f * size,
                  0.6f, {1, 0, 0}, genes_.accentColor, group);
        break;
      case TailKind::Leaf:
        chain(tailRoot_, at(0, 1.5f, -2.0f), at(0, 2.5f, -3.4f), 0.7f * size, 0.6f * size, 5,
              Scale(genes_.accentColor, 0.8f), group);
        stretched(at(0, 4.4f, -4.6f), Apply(turn, Vec3{0, 1, -0.6f}), 3.4f * size, 1.9f * size,
                  0.6f, {1, 0, 0}, genes_.accentColor, group);
        break;
    }
  }

  // Goes through the list as given, so an extra listed twice would be added twice. The methods
  // called here need the head and body anchors but not each other.
  void addExtras() {
    for (Extra extra : genes_.extras) {
      switch (extra) {
        case Extra::Sprout:
          addSprout();
          break;
        case Extra::Shell:
          addShell();
          break;
        case Extra::Spikes:
          addSpikes();
          break;
        case Extra::Mane:
          addMane();
          break;
        case Extra::Snout:
          addSnout();
          break;
        case Extra::Tusks:
          addTusks();
          break;
        case Extra::Ribbons:
          addRibbons();
          break;
        case Extra::Flower:
          addFlower();
          break;
        case Extra::Tuft:
          addTuft();
          break;
        case Extra::Headband:
          addHeadband();
          break;
        case Extra::Eggshell:
          addEggshell();
          break;
        // Drawn elsewhere: with the arms, the tails, the face or the tips.
        case Extra::Tails:
        case Extra::Fists:
        case Extra::Cheeks:
        case Extra::Tips:
          break;
      }
    }
  }

  void addSprout() {
    const HeadFrame& head = model_.head;
    float size = partScale();
    Vec3 root = head.center + Vec3{0, head.radii.y * 0.92f, 0};
    Vec3 top = root + Vec3{pose_.flicker * 0.4f, 3.0f, 0} * size;
    int group = newGroup();
    // Grass species colour the leaves with their accent, all others with a fixed green.
    Rgb leaf =
        genes_.element == types::element::grass ? genes_.accentColor : Rgb{0.36f, 0.78f, 0.35f};
    chain(root, root + Vec3{0, 1.5f, 0} * size, top, 0.55f * size, 0.5f * size, 5,
          Scale(leaf, 0.75f), group);
    for (float side = -1; side <= 1; side += 2) {
      Vec3 along{side, 0.55f, 0};
      stretched(top + Normalize(along) * (1.8f * size), along, 2.1f * size, 1.2f * size, 0.5f,
                {0, 1, 0.3f}, leaf, group);
    }
  }

  // A quadruped carries the shell on top of its back, the other plans behind the body. Shell, rim
  // and plate share one group.
  void addShell() {
    int group = newGroup();
    Vec3 center;
    Vec3 radii;
    if (genes_.plan == BodyPlan::Quadruped) {
      center = bodyCenter_ + Vec3{0, bodyRadii_.y * 0.38f, -0.2f};
      radii = {bodyRadii_.x * 1.14f, bodyRadii_.y * 0.85f, bodyRadii_.z * 1.08f};
    } else {
      center = bodyCenter_ + Vec3{0, 0.3f, -bodyRadii_.z * 0.45f};
      radii = {bodyRadii_.x * 1.08f, bodyRadii_.y * 1.04f, bodyRadii_.z * 0.85f};
    }
    add(center, radii, genes_.accentColor, group);
    // A rim in the belly colour where the shell meets the body.
    float rimY = genes_.plan == BodyPlan::Quadruped ? center.y - radii.y * 0.45f : center.y;
    // The rim is a flat disc lying level for a quadruped and standing upright otherwise. At 0.45
    // below the centre the dome has narrowed to 0.89 of its width, so the quadruped's rim at 0.92
    // shows just outside it.
    Vec3 rimRadii = genes_.plan == BodyPlan::Quadruped
                        ? Vec3{radii.x * 0.92f, 0.8f, radii.z * 0.92f}
                        : Vec3{radii.x * 1.02f, radii.y * 0.98f, 0.9f};
    Vec3 rimCenter = genes_.plan == BodyPlan::Quadruped
                         ? Vec3{center.x, rimY, center.z}
                         : Vec3{center.x, center.y, center.z + radii.z * 0.2f};
    add(rimCenter, rimRadii, Mix(genes_.bellyColor, genes_.accentColor, 0.3f), group);
    // A paler plate on top of the dome.
    add(center + Vec3{0, radii.y * 0.35f, genes_.plan == BodyPlan::Quadruped ? 0 : -radii.z * 0.2f},
        radii * 0.7f, Mix(genes_.accentColor, ivory, 0.25f), group);
  }

  void addSpikes() {
    float size = partScale();
    int group = newGroup();
    bool alongTop = genes_.plan == BodyPlan::Quadruped;
    for (int spike = 0; spike < 3; ++spike) {
      // On a quadruped the angle is measured from straight up: 0.35, -0.25 and -0.85 go from just
      // ahead of the top towards the tail. On the others it is measured from straight back: 0.9,
      // 0.35 and -0.2 go down the back.
      float angle = alongTop ? 0.35f - 0.6f * static_cast<float>(spike)
                             : 0.9f - 0.55f * static_cast<float>(spike);
      Vec3 normal = alongTop ? Vec3{0, std::cos(angle), std::sin(angle)}
                             : Vec3{0, std::sin(angle), -std::cos(angle)};
      Vec3 root = bodyCenter_ + Vec3{0, bodyRadii_.y * normal.y, bodyRadii_.z * normal.z} * 0.9f;
      float length = 3.0f * size;
      chain(root, root + normal * (length * 0.5f), root + normal * length + Vec3{0, 0.3f, -0.5f},
            1.4f * size, 0.3f * size, 5, genes_.accentColor, group);
    }
  }

  void addMane() {
    const HeadFrame& head = model_.head;
    int group = newGroup();
    constexpr int puffs = 11;
    for (int puff = 0; puff < puffs; ++puff) {
      float angle = 2 * pi * static_cast<float>(puff) / puffs;
      // Eleven puffs form a ring around the head, set back by 0.4 of its depth so that they frame
      // the face instead of covering it.
      Vec3 offset{std::cos(angle) * head.radii.x * 0.95f,
                  std::sin(angle) * head.radii.y * 0.9f - 0.5f, -head.radii.z * 0.4f};
      sphere(head.center + offset, 2.5f * proportions_.head, genes_.accentColor, group);
    }
  }

  void addSnout() {
    HeadFrame& head = model_.head;
    Vec3 c = head.center;
    Vec3 r = head.radii;
    // Muzzle and nose use the head's own group, unlike the beak, so they count as head surface for
    // the face code.
    add(c + Vec3{0, -r.y * 0.32f, r.z * 0.72f}, {r.x * 0.42f, r.y * 0.32f, r.z * 0.42f},
        genes_.bellyColor, head.group);
    sphere(c + Vec3{0, -r.y * 0.16f, r.z * 1.1f}, 0.9f, noseColor, head.group);
    // Keeps the face code from painting a mouth across the muzzle.
    head.hasSnout = true;
  }

  void addTusks() {
    const HeadFrame& head = model_.head;
    int group = newGroup();
    for (float side = -1; side <= 1; side += 2) {
      Vec3 root = head.center +
                  Vec3{side * head.radii.x * 0.32f, -head.radii.y * 0.48f, head.radii.z * 0.95f};
      // The control point lies below the root and the end above it, so the tusk first dips
      // forwards and then curves up. Its size ignores partScale and grows with the stage size
      // alone.
      chain(root, root + Vec3{side * 0.4f, -0.6f, 0.9f}, root + Vec3{side * 0.7f, 1.6f, 1.3f}, 0.8f,
            0.35f, 5, ivory, group);
    }
  }

  void addRibbons() {
    int group = newGroup();
    for (float side = -1; side <= 1; side += 2) {
      Vec3 knot = earRoot(side) + Vec3{side * 0.6f, -0.6f, 1.0f};
      sphere(knot, 0.8f, Scale(genes_.accentColor, 0.85f), group);
      // The two loops of the bow sit at equal distances on either side of the knot; their x
      // offsets are not mirrored by `side` because the pair is symmetrical already.
      sphere(knot + Vec3{-1.3f, 0.5f, 0}, 1.3f, genes_.accentColor, group);
      sphere(knot + Vec3{1.3f, 0.5f, 0}, 1.3f, genes_.accentColor, group);
    }
  }

  void addFlower() {
    float size = partScale();
    // On top of the back for a quadruped, on the rear of the body for the other plans.
    Vec3 center = genes_.plan == BodyPlan::Quadruped
                      ? bodyCenter_ + Vec3{0, bodyRadii_.y * 0.95f, -0.8f}
                      : bodyCenter_ + Vec3{0, bodyRadii_.y * 0.4f, -bodyRadii_.z * 0.95f};
    int group = newGroup();
    constexpr int petals = 5;
    for (int petal = 0; petal < petals; ++petal) {
      float angle = 2 * pi * static_cast<float>(petal) / petals + 0.3f;
      // The petals lie in a level ring, 72 degrees apart, and the yellow centre sits 0.7 higher so
      // that it is not buried between them.
      sphere(center + Vec3{std::cos(angle) * 2.3f, 0.6f, std::sin(angle) * 2.3f} * size,
             1.8f * size, petalPink, group);
    }
    sphere(center + Vec3{0, 1.3f, 0} * size, 1.4f * size, flameYellow, group);
  }

  void addTuft() {
    const HeadFrame& head = model_.head;
    float size = partScale();
    Vec3 root = head.center + Vec3{0, head.radii.y * 0.9f, 0.3f};
    int group = newGroup();
    Rgb light = Mix(genes_.accentColor, flameWhite, 0.3f);
    sphere(root, 1.9f * size, genes_.accentColor, group);
    // The two upper puffs lean opposite ways with the flicker: at 0.5 their x offsets are 1.1 and
    // -0.8.
    sphere(root + Vec3{0.6f + pose_.flicker, 1.8f, -0.3f} * size, 1.3f * size, light, group);
    sphere(root + Vec3{-0.3f - pose_.flicker, 3.0f, -0.5f} * size, 0.8f * size, light, group);
  }

  void addHeadband() {
    const HeadFrame& head = model_.head;
    int group = newGroup();
    Vec3 band = head.center + Vec3{0, head.radii.y * 0.42f, 0};
    // At 0.42 of the head's height the head has narrowed to about 0.91 of its width, so a band of
    // 1.03 stands out all round.
    add(band, {head.radii.x * 1.03f, head.radii.y * 0.17f, head.radii.z * 1.03f},
        genes_.accentColor, group);
    Vec3 knot = head.center + Vec3{0, head.radii.y * 0.42f, -head.radii.z * 1.0f};
    chain(knot, knot + Vec3{1.0f, -0.8f, -1.0f}, knot + Vec3{2.0f + pose_.flicker, -2.4f, -1.6f},
          0.8f, 0.6f, 5, genes_.accentColor, group);
  }

  void addEggshell() {
    int group = newGroup();
    // The shell's top edge comes to -0.5 + 0.62 = 0.12 of the body radius above the middle, so it
    // covers the lower half and leaves the upper one free.
    Vec3 center = bodyCenter_ + Vec3{0, -bodyRadii_.y * 0.5f, 0};
    Vec3 radii{bodyRadii_.x * 1.05f, bodyRadii_.y * 0.62f, bodyRadii_.z * 1.05f};
    add(center, radii, eggCream, group);
    // Jagged rim: points standing up around the top edge of the shell.
    constexpr int points = 8;
    for (int point = 0; point < points; ++point) {
      float angle = 2 * pi * static_cast<float>(point) / points + 0.2f;
      // At 0.45 of its height the shell is 0.89 of its full width, so points set at 0.93 sit right
      // on the rim.
      Vec3 rim = center + Vec3{std::cos(angle) * radii.x * 0.93f, radii.y * 0.45f,
                               std::sin(angle) * radii.z * 0.93f};
      sphere(rim, 1.2f, eggCream, group);
    }
  }

  // Scales about the origin, which lies on the ground, so feet that touch y = 0 still do
  // afterwards. The axes are pure rotations and stay as they are.
  void scaleToStage() {
    float size = proportions_.size;
    for (Ellipsoid& part : model_.parts) {
      part.center = part.center * size;
      part.radii = part.radii * size;
    }
    // The head frame must be scaled along with the parts, or the face would be placed on a head of
    // the wrong size.
    model_.head.center = model_.head.center * size;
    model_.head.radii = model_.head.radii * size;
  }

  // Held by reference, so the genes must outlive the builder.
  const SpeciesGenes& genes_;
  WalkPose pose_;
  Proportions proportions_;
  PosedModel model_;
  int nextGroup_ = 1;
  // This and the two anchors below are set by the layout method for the plan and read by
  // everything attached later, in units before stage scaling.
  Vec3 bodyCenter_;
  Vec3 bodyRadii_;
  Vec3 tailRoot_;
};

}  // namespace

PosedModel BuildPosedModel(const SpeciesGenes& genes, int frame) {
  // A fresh builder for each call, so no parts or group numbers carry over from one frame to the
  // next.
  return ModelBuilder(genes, frame).Build();
}

}  // namespace creature_art
