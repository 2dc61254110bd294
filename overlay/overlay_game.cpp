#include "overlay/overlay_game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "overlay/canvas.h"
#include "overlay/desktop_input.h"
#include "overlay/font.h"
#include "overlay/hub_client.h"
#include "overlay/join_card.h"
#include "overlay/platform/desktop_scale.h"
#include "overlay/sound_player.h"
#include "types/game_words.h"

namespace overlay {
namespace {

constexpr double kArenaW = types::arenaWidth, kArenaH = types::arenaHeight;

// Grab radii in window pixels around what is drawn.
constexpr double kBossClickRadius = 95;
constexpr double kMoundGrabRadius = 24;
constexpr double kHouseGrabRadius = 68;
// A house press that strays further than this from its start is a drag.
constexpr double kHouseClickSlop = 10;

constexpr double kLandingBurstTTL = 0.45;

uint64_t nanosecondsSinceEpoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}  // namespace

OverlayGame::OverlayGame(int w, int h)
    : snap(std::make_shared<const types::ArenaSnapshot>()),
      screenW(w),
      screenH(h),
      workArea{0, 0, static_cast<float>(w), static_cast<float>(h)},
      joinCode(JoinCodeFromEnvironment()),
      fontFace(FontFace::LoadEmbedded(kTextPixelSize)),
      rng(nanosecondsSinceEpoch()),
      desktop(&PlatformDesktop()) {
  SetUiScale(uiScaleFor(h, 1));
}

OverlayGame::~OverlayGame() { hub.reset(); }

void OverlayGame::SetDesktopScale(double desktopScale) {
  SetUiScale(uiScaleFor(screenH, desktopScale));
}

void OverlayGame::SetUiScale(double scale) {
  // A wild value from the desktop must not make the picture vanish or
  // fill the screen with one glyph.
  constexpr double kSmallest = 0.5, kLargest = 4;
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
  scale = std::clamp(scale, kSmallest, kLargest);
  if (scale == uiScale && fontFace) return;
  uiScale = scale;
  // Whole pixels: the face is hinted at whole sizes.
  fontFace = FontFace::LoadEmbedded(static_cast<float>(std::round(kTextPixelSize * uiScale)));
  headlineFace =
      FontFace::LoadEmbedded(static_cast<float>(std::round(kHeadlinePixelSize * uiScale)));
}

void OverlayGame::SetWorkArea(ScreenBox area) {
  const ScreenBox whole{0, 0, static_cast<float>(screenW), static_cast<float>(screenH)};
  // Cut to the window: with several monitors the desktop's area may reach
  // past the one the window covers.
  const float left = std::max(area.x, whole.x), top = std::max(area.y, whole.y);
  const float right = std::min(area.right(), whole.right());
  const float bottom = std::min(area.bottom(), whole.bottom());
  // A box this small is no real desktop's; the cards would not fit in it.
  const bool usable = right - left >= whole.w / 2 && bottom - top >= whole.h / 2;
  workArea = usable ? ScreenBox{left, top, right - left, bottom - top} : whole;
}

const FontFace* OverlayGame::FaceAt(float pixelSize) {
  const int size = std::max(1, static_cast<int>(std::lround(pixelSize)));
  auto& face = sizedFaces[size];
  if (!face) face = FontFace::LoadEmbedded(static_cast<float>(size));
  return face.get();
}

void OverlayGame::startWSClient(const std::string& url) {
  startWSClient([url] { return url; });
}

void OverlayGame::startWSClient(std::function<std::string()> currentURL) {
  if (hub) return;
  hub = std::make_unique<HubClient>(*this, std::move(currentURL));
}

bool OverlayGame::Update() {
  if (!focusGuarded) {
    // Once, on the first tick: the window exists by now. Never retried.
    focusGuarded = true;
    desktop->enforceNoFocus(prevFocus, kWindowTitle);
  }
  elapsed += kFrameTick;
  frameCount += 1;
  joinCardShow.Age(kFrameTick);
  lobbyShow.Age(kFrameTick);

  const LeftClick pointer = desktop->getLeftClickPos();
  const bool clicking = pointer.ok;

  SnapshotPtr scene;
  {
    std::shared_lock lock(mu);
    scene = snap;
  }

  if (clicking && !wasClicking) {
    pressPointer(*scene, pointer.x, pointer.y);
  } else if (clicking && wasClicking) {
    holdPointer(pointer.x, pointer.y);
  } else if (!clicking && wasClicking) {
    releasePointer();
  }
  wasClicking = clicking;

  std::unique_lock lock(mu);
  ageEffectsLocked(*scene);
  return true;
}

// The three tests are independent: one press may click the boss and also
// grab a mound or the house. Distances are in window pixels.
void OverlayGame::pressPointer(const types::ArenaSnapshot& scene, int x, int y) {
  const double sx = screenW / kArenaW, sy = screenH / kArenaH;
  const double fx = x, fy = y;

  if (scene.Mode == types::mode::boss && scene.Boss && scene.Boss->HP > 0) {
    const auto& boss = *scene.Boss;
    // The body where it was drawn: raised by a jump, moved in from an edge
    // (before any frame, where the snapshot puts it).
    const ScreenPoint body = bossBodyDrawnAt.value_or(
        ScreenPoint{static_cast<float>(boss.X * sx), static_cast<float>((boss.Y - boss.Z) * sy)});
    if (std::hypot(fx - body.x, fy - body.y) <= kBossClickRadius) {
      queues.bossClickCh.TryPush({});
    }
  }
  if (draggingMoundID.empty() && !draggingHouse) {
    for (const auto& mound : scene.Mounds) {
      if (std::hypot(fx - mound.X * sx, fy - mound.Y * sy) <= kMoundGrabRadius) {
        draggingMoundID = mound.ID;
        break;
      }
    }
  }
  if (draggingMoundID.empty() && scene.House &&
      std::hypot(fx - scene.House->X * sx, fy - scene.House->Y * sy) <= kHouseGrabRadius) {
    draggingHouse = true;
    dragStartX = x;
    dragStartY = y;
    houseMoved = false;
  }
}

void OverlayGame::holdPointer(int x, int y) {
  const double sx = screenW / kArenaW, sy = screenH / kArenaH;
  // The target is the cursor itself: the grab offset is not kept.
  const double ax = x / sx, ay = y / sy;
  if (!draggingMoundID.empty()) {
    queues.moundMoveCh.TryPush({draggingMoundID, ax, ay});
  } else if (draggingHouse && std::hypot(x - dragStartX, y - dragStartY) > kHouseClickSlop) {
    houseMoved = true;
    queues.houseMoveCh.TryPush({ax, ay});
  }
}

void OverlayGame::releasePointer() {
  if (draggingHouse && !houseMoved) queues.houseClickCh.TryPush({});
  draggingHouse = false;
  draggingMoundID.clear();
  houseMoved = false;
}

void OverlayGame::ageEffectsLocked(const types::ArenaSnapshot& scene) {
  if (scene.Boss) {
    // A landing is seen over two ticks: clearly up, then on the ground.
    // Its burst ages in this tick with the rest.
    if (prevBossZ > 5 && scene.Boss->Z <= 0.1) {
      effects.list<shockBurst>().push_back(
          {scene.Boss->X, scene.Boss->Y + 20, scene.Boss->Element, 0, kLandingBurstTTL, true});
    }
    prevBossZ = scene.Boss->Z;
  }
  effects.ageOneTick();
}

void OverlayGame::ReceiveSnapshot(SnapshotPtr fresh) {
  if (!fresh) return;
  std::unique_lock lock(mu);
  snap = std::move(fresh);
  takeInEventsLocked(snap->RecentEvents);
  std::vector<SoundCue> heard = soundCues.HearChanges(*snap);
  if (sound) {
    for (SoundCue& cue : heard) sound->Play(std::move(cue));
  }
  linked.store(true, std::memory_order_relaxed);
}

void OverlayGame::ReceivePartyState(PartyState fresh) {
  std::unique_lock lock(mu);
  party = std::move(fresh);
  if (sound) sound->SetLevel(party.volume, party.muted);
}

PartyState OverlayGame::Party() const {
  std::shared_lock lock(mu);
  return party;
}

void OverlayGame::HubLost() {
  // lastEventID stays: the same host may answer the redial, and its events
  // must not play again.
  std::unique_lock lock(mu);
  snap = std::make_shared<const types::ArenaSnapshot>();
  // The next host says its own on connecting.
  party = PartyState{};
  if (sound) sound->SetLevel(party.volume, party.muted);
  effects.hubLost();
  soundCues.Reset();
  linked.store(false, std::memory_order_relaxed);
}

void OverlayGame::takeInEventsLocked(const std::vector<types::ArenaEvent>& events) {
  // The host's log always holds its newest event, so a log whose newest id
  // is below the mark comes from a restarted host that numbers from 1
  // again; without starting over, its events would show nothing until its
  // ids passed the old host's.
  int64_t newest = 0;
  for (const auto& event : events) newest = std::max(newest, event.ID);
  if (!events.empty() && newest < lastEventID) lastEventID = 0;

  for (const auto& event : events) {
    // Every snapshot repeats the log; only events past the mark are new.
    if (event.ID <= lastEventID) continue;
    lastEventID = event.ID;
    effects.takeIn(event);
    soundCues.HearEvent(event, *snap);
  }
}

}  // namespace overlay
