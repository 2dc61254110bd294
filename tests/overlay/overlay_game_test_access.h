// OverlayGameTestAccess opens the display game's state so a test or
// benchmark can arrange a scene (effects, a snapshot, the frame clock, the
// sprite cache) and read what Update and the event intake did. Callers
// follow the game's own thread rules: take `mu` before touching what it
// guards while a hub connection may be running.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "overlay/overlay_game.h"
#include "overlay/sprite_sheets.h"

namespace overlay {

struct OverlayGameTestAccess {
  // ---- guarded by mu ----
  static std::shared_mutex& mu(OverlayGame& g) { return g.mu; }
  static SnapshotPtr& snap(OverlayGame& g) { return g.snap; }
  static int64_t& lastEventID(OverlayGame& g) { return g.lastEventID; }
  static DisplayEffects& effects(OverlayGame& g) { return g.effects; }
  template <EffectKind Kind>
  static std::vector<Kind>& effects(OverlayGame& g) {
    return g.effects.list<Kind>();
  }
  // The kinds most tests arrange, by name.
  static std::vector<floatText>& popups(OverlayGame& g) { return effects<floatText>(g); }
  static std::vector<confettiDot>& confetti(OverlayGame& g) { return effects<confettiDot>(g); }
  static std::vector<shockBurst>& bursts(OverlayGame& g) { return effects<shockBurst>(g); }
  static double& prevBossZ(OverlayGame& g) { return g.prevBossZ; }
  // Caller holds mu for writing.
  static void spawnConfettiLocked(OverlayGame& g) { confettiDot::burst(confetti(g)); }
  static void takeInEventsLocked(OverlayGame& g, const std::vector<types::ArenaEvent>& events) {
    g.takeInEventsLocked(events);
  }

  // ---- frame loop only ----
  static int& screenW(OverlayGame& g) { return g.screenW; }
  static int& screenH(OverlayGame& g) { return g.screenH; }
  static std::unordered_map<std::string, SpriteRows>& sprites(OverlayGame& g) { return g.sprites; }
  // The species "testling" with sheets of our own, plain grey 32-pixel
  // frames, so a frame does not depend on the carried art.
  static void giveTestSheets(OverlayGame& g) {
    auto sheet = std::make_shared<Image>();
    sheet->width = 128;
    sheet->height = 384;
    sheet->pixels.assign(128 * 384, 0xFF808080);
    g.sprites["testling"] = cutSpriteSheet(sheet);
  }
  static std::shared_ptr<FontFace>& fontFace(OverlayGame& g) { return g.fontFace; }
  // The phone page's code the join card shows (the environment's at start).
  static const JoinCode*& joinCode(OverlayGame& g) { return g.joinCode; }
  static double& elapsed(OverlayGame& g) { return g.elapsed; }
  static int64_t& frameCount(OverlayGame& g) { return g.frameCount; }
  static std::mt19937_64& rng(OverlayGame& g) { return g.rng; }
  static bool draggingHouse(const OverlayGame& g) { return g.draggingHouse; }
  static const std::string& draggingMoundID(const OverlayGame& g) { return g.draggingMoundID; }
  static bool houseMoved(const OverlayGame& g) { return g.houseMoved; }
};

}  // namespace overlay
