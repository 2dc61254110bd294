/*
 * Turns arena events into short-lived visual effects and ages them one tick at a time. Each takeIn
 * filters by event kind and either appends a record, so effects overlap, or assigns a single one,
 * so the newest replaces the last. One event can feed several kinds: a match end starts both the
 * shot fade and the confetti. Each ageOneTick advances its record first, then returns whether it
 * is still live.
 */
#include "overlay/effect_kinds.h"

#include <random>

#include "overlay/effects.h"
#include "types/game_words.h"

namespace overlay {
namespace {

constexpr double kArenaW = types::arenaWidth, kArenaH = types::arenaHeight;

constexpr double kHitBurstTTL = 0.35;
// Arena units per tick, not per second: over 1.1 s, about 66 ticks, a popup climbs about 40 units.
// A different kFrameTick would change its speed.
constexpr double kPopupRisePerTick = 0.6;
constexpr double kPopupTTL = 1.1;
constexpr double kFrozenShotsFadeSec = 0.5;

constexpr int kConfettiPieces = 70;
constexpr Color kConfettiPalette[] = {
    {250, 204, 21, 255}, {239, 68, 68, 255},  {52, 152, 219, 255},
    {46, 204, 113, 255}, {168, 85, 247, 255},
};

}  // namespace

double processUniform() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

void wallFlash::takeIn(const types::ArenaEvent& event, std::vector<wallFlash>& list) {
  if (event.Kind != types::eventKind::wallHit) return;
  list.assign(1, wallFlash{kWallFlashSeconds, event.X, event.Y});
}

bool wallFlash::ageOneTick() {
  // Counts down where the other timed kinds count up, so 0.2 s lasts about 12 ticks.
  left -= kFrameTick;
  return left > 0;
}

void frozenShotsFade::takeIn(const types::ArenaEvent& event, std::vector<frozenShotsFade>& list) {
  if (event.Kind == types::eventKind::matchEnd) list.assign(1, {0, kFrozenShotsFadeSec});
}

bool frozenShotsFade::ageOneTick() {
  age += kFrameTick;
  return age < ttl;
}

void shockBurst::takeIn(const types::ArenaEvent& event, std::vector<shockBurst>& list) {
  const std::string& kind = event.Kind;
  if (kind != types::eventKind::damage && kind != types::eventKind::ultimate &&
      kind != types::eventKind::ko) {
    return;
  }
  list.push_back(
      {event.X, event.Y, event.Element, 0, kHitBurstTTL, kind == types::eventKind::ultimate});
}

bool shockBurst::ageOneTick() {
  age += kFrameTick;
  return age < ttl;
}

void floatText::takeIn(const types::ArenaEvent& event, std::vector<floatText>& list) {
  // Countdown text belongs to matchCall; without this test it would show twice.
  if (event.Text.empty() || event.Kind == types::eventKind::spawn ||
      event.Kind == types::eventKind::countdown) {
    return;
  }
  list.push_back({event.Text, elementColor(event.Element), event.X, event.Y, 0, kPopupTTL,
                  event.Kind == types::eventKind::damage});
}

bool floatText::ageOneTick() {
  age += kFrameTick;
  y -= kPopupRisePerTick;
  return age < ttl;
}

void matchCall::takeIn(const types::ArenaEvent& event, std::vector<matchCall>& list) {
  if (event.Kind != types::eventKind::countdown || event.Text.empty()) return;
  // A new call replaces the one on show: both would stand in the same place.
  list.assign(1, matchCall{event.Text, elementColor(event.Element)});
}

bool matchCall::ageOneTick() {
  age += kFrameTick;
  return age < kMatchCallSeconds;
}

void confettiDot::takeIn(const types::ArenaEvent& event, std::vector<confettiDot>& list) {
  if (event.Kind == types::eventKind::matchEnd) burst(list);
}

void confettiDot::burst(std::vector<confettiDot>& list) {
  list.clear();
  list.reserve(kConfettiPieces);
  for (int i = 0; i < kConfettiPieces; ++i) {
    const double r1 = processUniform(), r2 = processUniform();
    const double r3 = processUniform(), r4 = processUniform();
    // Pieces start in the top 40% of the arena, drifting -90 to 90 sideways. Fall speed is at
    // least 90, so every piece eventually passes the bottom and expires without a ttl. The 5 must
    // match the palette's length.
    list.push_back(confettiDot{r1 * kArenaW, r2 * kArenaH * 0.4, (r3 - 0.5) * 180, r4 * 180 + 90,
                               kConfettiPalette[i % 5]});
  }
}

bool confettiDot::ageOneTick() {
  x += vx * kFrameTick;
  y += vy * kFrameTick;
  return y < kArenaH;
}

}  // namespace overlay
