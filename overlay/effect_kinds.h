// The display's effect kinds, each declared once: its record, what an
// event makes of it, its lifetime and its layer. Each one's drawing is its
// `drawEffects` in scene_renderer.cpp; DisplayEffects below lists them all.
#pragma once

#include <string>
#include <vector>

#include "overlay/color.h"
#include "overlay/effect_registry.h"
#include "types/records.h"

namespace overlay {

// One frame-loop tick of game time; every effect ages by it.
inline constexpr double kFrameTick = 1.0 / 60.0;

// How long the edge a creature hit glows.
inline constexpr double kWallFlashSeconds = 0.2;
// How long a call of the match ("FIGHT!", each second of the countdown) stays.
inline constexpr double kMatchCallSeconds = 0.8;

// The edge a player hit lit red for a moment, near the hit.
struct wallFlash {
  double left = 0;      // seconds
  double x = 0, y = 0;  // arena point of the hit

  static constexpr EffectLayer layer = EffectLayer::underArena;
  static constexpr bool outlivesHub = false;
  // A new hit starts the flash over.
  static void takeIn(const types::ArenaEvent& event, std::vector<wallFlash>& list);
  bool ageOneTick();
};

// The spokes of a hit (or, with `ring`, an ultimate's or the boss's
// landing shock wave).
struct shockBurst {
  double x = 0, y = 0;  // arena units
  std::string elem;
  double age = 0, ttl = 0;
  bool ring = false;

  static constexpr EffectLayer layer = EffectLayer::underFighters;
  static constexpr bool outlivesHub = false;
  static void takeIn(const types::ArenaEvent& event, std::vector<shockBurst>& list);
  bool ageOneTick();
};

// An event's text, rising and fading where it happened (the match's own
// calls are matchCall's).
struct floatText {
  std::string text;
  Color col;
  double x = 0, y = 0;  // arena units
  double age = 0, ttl = 0;
  // A hit's damage text: drawn starting above its victim's name plate.
  bool overPlate = false;

  static constexpr EffectLayer layer = EffectLayer::overFighters;
  static constexpr bool outlivesHub = false;
  static void takeIn(const types::ArenaEvent& event, std::vector<floatText>& list);
  bool ageOneTick();
};

// A call of the match itself ("FIGHT!"), large in the middle of the window
// for a moment.
struct matchCall {
  std::string text;
  Color col;
  double age = 0;

  static constexpr EffectLayer layer = EffectLayer::overFighters;
  static constexpr bool outlivesHub = false;
  static void takeIn(const types::ArenaEvent& event, std::vector<matchCall>& list);
  bool ageOneTick();
};

// One piece of the confetti that falls over the window when a match ends.
struct confettiDot {
  double x = 0, y = 0;    // arena units
  double vx = 0, vy = 0;  // arena units per second
  Color col;

  static constexpr EffectLayer layer = EffectLayer::overFighters;
  static constexpr bool outlivesHub = false;
  // A match's end replaces whatever confetti still falls with a fresh burst.
  static void takeIn(const types::ArenaEvent& event, std::vector<confettiDot>& list);
  static void burst(std::vector<confettiDot>& list);
  bool ageOneTick();  // falls until it leaves the window's bottom
};

// The shots a match's end froze in mid-air, fading out: the end screen
// holds the arena still, and shots hanging there would look like a fault.
// While it lasts it draws the snapshot's shots; after it, an ended match
// shows none.
struct frozenShotsFade {
  double age = 0, ttl = 0;

  static constexpr EffectLayer layer = EffectLayer::underFighters;
  static constexpr bool outlivesHub = false;
  static void takeIn(const types::ArenaEvent& event, std::vector<frozenShotsFade>& list);
  bool ageOneTick();
};

// Every kind, in drawing order within a layer.
using DisplayEffects =
    EffectRegistry<wallFlash, frozenShotsFade, shockBurst, floatText, matchCall, confettiDot>;

// The process-wide generator of the screen shake and the confetti. The
// frame loop and the hub connection both draw from it, so each thread has
// its own, seeded unpredictably; a lock here would nest inside `mu`.
double processUniform();

}  // namespace overlay
