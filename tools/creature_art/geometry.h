#pragma once

#include <cmath>

namespace creature_art {

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
  float length = Length(a);
  return length > 0 ? a * (1.0f / length) : Vec3{0, 1, 0};
}

// A rotation stored as its three columns: where the local x, y and z axes
// point in the outer space.
struct Mat3 {
  Vec3 axisX{1, 0, 0};
  Vec3 axisY{0, 1, 0};
  Vec3 axisZ{0, 0, 1};
};

constexpr Vec3 Apply(const Mat3& m, Vec3 v) {
  return m.axisX * v.x + m.axisY * v.y + m.axisZ * v.z;
}
constexpr Vec3 ApplyInverse(const Mat3& m, Vec3 v) {
  return {Dot(m.axisX, v), Dot(m.axisY, v), Dot(m.axisZ, v)};
}
constexpr Mat3 Compose(const Mat3& outer, const Mat3& inner) {
  return {Apply(outer, inner.axisX), Apply(outer, inner.axisY), Apply(outer, inner.axisZ)};
}

// Turn about the vertical axis; positive turns +z towards +x.
inline Mat3 YawRotation(float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  return {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
}

// Tilt about the x axis; positive brings the top (+y) towards the viewer (+z).
inline Mat3 PitchRotation(float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  return {{1, 0, 0}, {0, c, s}, {0, -s, c}};
}

}  // namespace creature_art
