// OverlayGame: the display object shared by the frame loop and the hub
// connection.
//
// Threads: the frame loop calls Update, Draw and Layout one after another,
// never at once; the hub connection's receiving task replaces `snap` and
// takes in events; its writing task drains the four queues. `mu` guards
// snap, lastEventID, popups, confetti, bursts and wallFlash; everything else
// belongs to the frame loop alone. A published snapshot is never changed:
// readers may keep the shared pointer after releasing the lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "overlay/bounded_queue.h"
#include "overlay/canvas.h"  // SpriteFrame: the sprite cache holds frames by value
#include "overlay/color.h"
#include "types/records.h"

namespace overlay {

class Canvas;
struct FontFace;

inline constexpr const char* kWindowTitle = "Gloamfin Kids Arena";

struct floatText {
  std::string text;
  Color col;
  double x = 0, y = 0;  // arena units
  double age = 0, ttl = 0;
};

struct confettiDot {
  double x = 0, y = 0;    // arena units
  double vx = 0, vy = 0;  // arena units per second
  Color col;
};

struct shockBurst {
  double x = 0, y = 0;  // arena units
  std::string elem;
  double age = 0, ttl = 0;
  bool ring = false;
};

struct EmptyToken {};
struct ArenaPoint {
  double x = 0, y = 0;
};
struct MoundTarget {
  std::string id;
  double x = 0, y = 0;
};

// Four rows of frames (down, left, right, up); any row may be empty.
using SpriteRows = std::array<std::vector<SpriteFrame>, 4>;

using SnapshotPtr = std::shared_ptr<const types::ArenaSnapshot>;

class OverlayGame {
 public:
  OverlayGame(int w, int h);  // NewOverlayGame
  ~OverlayGame();

  // One frame-loop tick, exactly 1/60 s of game time. Always succeeds.
  bool Update();
  void Draw(Canvas& screen);
  std::pair<int, int> Layout(int outsideW, int outsideH) const { return {screenW, screenH}; }

  // --- drawing (scene renderer) ----------------------------------------
  // Sprite rows of a species; a map lookup after the first call per key.
  const SpriteRows& loadSpriteFrames(std::string_view specie);
  // Replaces `confetti` with a fresh burst; caller holds `mu` for writing.
  void spawnConfettiLocked();

  // --- guarded by mu -------------------------------------------------
  mutable std::shared_mutex mu;
  SnapshotPtr snap;  // never null: the empty snapshot until the first arrives
  int64_t lastEventID = 0;
  std::vector<floatText> popups;
  std::vector<confettiDot> confetti;
  std::vector<shockBurst> bursts;
  double wallFlash = 0;

  // --- frame loop only -----------------------------------------------
  int screenW = 0, screenH = 0;
  std::unordered_map<std::string, SpriteRows> sprites;
  std::shared_ptr<FontFace> fontFace;
  double elapsed = 0;
  int64_t frameCount = 0;
  std::mt19937_64 rng;
  bool focusGuarded = false;
  uintptr_t prevFocus = 0;
  bool wasClicking = false;
  bool draggingHouse = false;
  std::string draggingMoundID;
  int dragStartX = 0, dragStartY = 0;
  bool houseMoved = false;
  double prevBossZ = 0;

  // --- frame loop to the hub connection's writer -----------------------
  BoundedQueue<EmptyToken> bossClickCh{4};
  BoundedQueue<EmptyToken> houseClickCh{4};
  BoundedQueue<ArenaPoint> houseMoveCh{8};
  BoundedQueue<MoundTarget> moundMoveCh{8};
};

}  // namespace overlay
