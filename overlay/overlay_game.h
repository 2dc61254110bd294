// OverlayGame: the display object shared by the frame loop and the hub
// connection.
//
// Threads: each thread has its own part of the public interface below.
// The frame loop calls Update, Draw and Layout (and the drawing helpers)
// one after another, never at once. The hub connection's receiving task
// publishes snapshots and reports a lost link; its writing task drains the
// queues the frame loop fills (WriterQueues). Everything else is private:
// `mu` guards snap, party, lastEventID, effects and soundCues; the rest
// belongs to the frame loop alone. A published snapshot is never changed:
// readers may keep the shared pointer after releasing the lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "overlay/bounded_queue.h"
#include "overlay/canvas.h"  // SpriteFrame: the sprite cache holds frames by value
#include "overlay/color.h"
#include "overlay/effect_kinds.h"
#include "overlay/party_state.h"
#include "overlay/scene_layout.h"
#include "overlay/see_through_panel.h"
#include "overlay/sound_cues.h"
#include "overlay/sprite_sheets.h"  // SpriteRows
#include "types/records.h"

namespace overlay {

class Canvas;
class DesktopInput;
class HubClient;
class SoundPlayer;
struct FontFace;
struct JoinCode;

inline constexpr const char* kWindowTitle = "Gloamfin Kids Arena";

struct EmptyToken {};
struct ArenaPoint {
  double x = 0, y = 0;
};
struct MoundTarget {
  std::string id;
  double x = 0, y = 0;
};

using SnapshotPtr = std::shared_ptr<const types::ArenaSnapshot>;

// A window position in pixels.
struct ScreenPoint {
  float x = 0, y = 0;
};

// What the frame loop's pointer sends to the host, queued for the hub
// connection's writer. One signal for all four queues lets the writer wait
// on "any of them". Thread-safe: the queues lock for themselves.
struct PointerQueues {
  std::shared_ptr<QueueSignal> queueSignal = std::make_shared<QueueSignal>();
  BoundedQueue<EmptyToken> bossClickCh{4, queueSignal};
  BoundedQueue<EmptyToken> houseClickCh{4, queueSignal};
  BoundedQueue<ArenaPoint> houseMoveCh{8, queueSignal};
  BoundedQueue<MoundTarget> moundMoveCh{8, queueSignal};
};

class OverlayGame {
 public:
  OverlayGame(int w, int h);  // NewOverlayGame
  ~OverlayGame();
  OverlayGame(const OverlayGame&) = delete;
  OverlayGame& operator=(const OverlayGame&) = delete;

  // --- frame loop ------------------------------------------------------
  // One frame-loop tick, exactly 1/60 s of game time. Always succeeds.
  bool Update();
  void Draw(Canvas& screen);
  // The logical screen is the window size fixed at start, whatever the
  // outside size: one drawing unit is one window pixel.
  std::pair<int, int> Layout(int /*outsideW*/, int /*outsideH*/) const {
    return {screenW, screenH};
  }
  // The one UI scale: it multiplies every size drawn in pixels (text,
  // plates, bars, line widths, sprites, cards) so that the picture keeps
  // its proportions at any window height; positions follow the arena. It
  // starts at what the window's height gives (uiScaleFor with a desktop
  // scale of 1); SetDesktopScale adds what the desktop asks for, and
  // SetUiScale sets it outright (values that are not finite or not positive
  // count as 1). Frame loop only: before the loop starts or between frames.
  void SetDesktopScale(double desktopScale);
  void SetUiScale(double scale);
  double UiScale() const { return uiScale; }
  // The part of the window the desktop's panels and taskbar leave free:
  // the join card, the lobby, the end card, the banner and the notes stay
  // inside it, while the arena spans the whole window. It is cut to the
  // window; an empty box, or one that leaves less than half the window
  // either way, counts as the whole window (as at start). Frame loop only.
  void SetWorkArea(ScreenBox area);
  ScreenBox WorkArea() const { return workArea; }
  // Before the loop starts: the window that had the focus before ours, and
  // the focus guard and pointer (the platform's unless a test scripts them).
  void SetPrevFocus(uintptr_t window) { prevFocus = window; }
  void SetDesktopInput(DesktopInput& input) { desktop = &input; }
  // Before the hub connection starts: where the snapshots' sounds go (none
  // without it). The player must outlive the game.
  void SetSound(SoundPlayer* player) { sound = player; }

  // --- frame loop: drawing helpers (scene renderer, frame-loop notes) ----
  // Sprite rows of a species; a map lookup after the first call per key.
  const SpriteRows& loadSpriteFrames(std::string_view specie);
  // Arena point to window pixels, moved by the screen shake.
  ScreenPoint toScreen(double ax, double ay, double sx, double sy, double shakeX,
                       double shakeY) const;
  // One line in the display's face (or `face`), centred on cx, its line
  // box's top at topY; emoji the face lacks are drawn as small pictures or
  // left out. With `outline` above 0, the glyphs get a dark outline that
  // wide, so text over the bare desktop reads on any colour.
  void drawCenteredText(Canvas& screen, std::string_view text, Color col, float cx, float topY,
                        float outline = 0, const FontFace* face = nullptr) const;
  // The display's face, at the text size times the UI scale; null if none.
  const FontFace* TextFace() const { return fontFace.get(); }
  // The display's face at `pixelSize` rounded to whole pixels, loaded once
  // per size; null if none.
  const FontFace* FaceAt(float pixelSize);
  // The same face at the size of the match's calls (countdown, "FIGHT!").
  const FontFace* HeadlineFace() const { return headlineFace.get(); }

  // --- hub connection ----------------------------------------------------
  // Starts dialling the host at `url` on a thread of its own; returns at
  // once. Called once, before the frame loop runs.
  void startWSClient(const std::string& url);
  // The same, dialling whatever address `currentURL` gives at the time and
  // moving to a new one as soon as it changes.
  void startWSClient(std::function<std::string()> currentURL);
  // Publishes a freshly received snapshot and turns its new events into
  // effects. Called by the hub connection's receiving task.
  void ReceiveSnapshot(SnapshotPtr fresh);
  // Replaces the party state (who is away, the lock, the sound level).
  // Called by the hub connection's receiving task.
  void ReceivePartyState(PartyState fresh);
  // A copy of the latest party state; any thread.
  PartyState Party() const;
  // The connection to the host is gone: the picture goes (back to the empty
  // snapshot, no effects, the party state's defaults) so that no frozen
  // game stays over the desktop.
  // Called by the hub connection's task.
  void HubLost();
  // A snapshot has come since the last loss (or since start).
  bool hubConnected() const { return linked.load(std::memory_order_relaxed); }
  // The frame loop pushes, the hub connection's writer takes.
  PointerQueues& WriterQueues() { return queues; }

 private:
  friend struct OverlayGameTestAccess;

  void pressPointer(const types::ArenaSnapshot& scene, int x, int y);
  void holdPointer(int x, int y);
  void releasePointer();
  void ageEffectsLocked(const types::ArenaSnapshot& scene);
  // Effects of the events newer than lastEventID; caller holds `mu` for
  // writing.
  void takeInEventsLocked(const std::vector<types::ArenaEvent>& events);

  // --- guarded by mu -------------------------------------------------
  mutable std::shared_mutex mu;
  SnapshotPtr snap;  // never null: the empty snapshot until the first arrives
  PartyState party;
  int64_t lastEventID = 0;
  DisplayEffects effects;
  SoundCues soundCues;

  // --- frame loop only -----------------------------------------------
  int screenW = 0, screenH = 0;
  ScreenBox workArea;
  const JoinCode* joinCode = nullptr;  // the phone page's, from the environment
  // The panels a creature may walk under.
  SeeThroughPanel joinCardShow, lobbyShow;
  std::unordered_map<std::string, SpriteRows> sprites;
  std::shared_ptr<FontFace> fontFace;      // at the text size times uiScale
  std::shared_ptr<FontFace> headlineFace;  // at the headline size times uiScale
  std::unordered_map<int, std::shared_ptr<FontFace>> sizedFaces;  // by whole pixel size
  // The countdown's second on show and the game time it came up at.
  int64_t countdownShown = -1;
  double countdownSince = 0;
  SceneLayout layout;  // this frame's places, its storage kept for the next
  // Where the last frame drew the boss's body (moved in from an edge, or
  // raised by a jump), which a click aims at; none without a boss.
  std::optional<ScreenPoint> bossBodyDrawnAt;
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
  double prevBossZ = 0;  // read and written under mu, by Update only
  DesktopInput* desktop = nullptr;
  double uiScale = 1;
  SoundPlayer* sound = nullptr;  // set before the hub connection starts

  // --- frame loop to the hub connection's writer -----------------------
  PointerQueues queues;

  std::atomic<bool> linked{false};

  // Last member: stopped first, before the state it writes into goes.
  std::unique_ptr<HubClient> hub;
};

}  // namespace overlay
