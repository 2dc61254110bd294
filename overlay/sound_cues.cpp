#include "overlay/sound_cues.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "types/game_words.h"

namespace overlay {
namespace {

constexpr double kArenaW = 1280;
// Never fully in one speaker: a child on the far side still hears it.
constexpr float kWidestPan = 0.8f;
// A guardian's power move shouts from 60 units above the boss; the game
// says nothing else from there.
constexpr double kBossShoutRise = 60, kBossShoutSlack = 40;

// A hit takes hit points; one that takes none outside the warm-up's
// practice hits hit a shield.
std::string hitClip(const types::ArenaEvent& event, const types::ArenaSnapshot& scene) {
  if (event.Value == 0 && scene.Phase != types::phase::warmUp) return "hit_shielded";
  return "hit";
}

std::string pickupClip(const types::ArenaEvent& event) {
  // What was picked up shows in the event's element: health is grass,
  // fury electric, the shield ice.
  if (event.Element == types::element::grass) return "pickup_berry";
  if (event.Element == types::element::ice) return "pickup_shield";
  return "pickup_fury";
}

bool isGuardianMove(const types::ArenaEvent& event, const types::ArenaSnapshot& scene) {
  if (event.Value > 0 || scene.Mode != types::mode::boss || !scene.Boss) return false;
  return std::hypot(event.X - scene.Boss->X, event.Y - (scene.Boss->Y - kBossShoutRise)) <
         kBossShoutSlack;
}

}  // namespace

float panForArenaX(double x) {
  if (!std::isfinite(x)) return 0;
  const double centred = std::clamp(x / kArenaW * 2 - 1, -1.0, 1.0);
  return static_cast<float>(centred) * kWidestPan;
}

void SoundCues::Reset() {
  primed = false;
  pending.clear();
}

void SoundCues::cue(SoundKind kind, std::string clip, double x) {
  pending.push_back({kind, std::move(clip), panForArenaX(x)});
}

void SoundCues::HearEvent(const types::ArenaEvent& event, const types::ArenaSnapshot& scene) {
  if (!primed) return;
  const std::string& kind = event.Kind;
  if (kind == types::eventKind::damage) {
    cue(SoundKind::hit, hitClip(event, scene), event.X);
  } else if (kind == types::eventKind::ko) {
    cue(SoundKind::ko, "ko", event.X);
  } else if (kind == types::eventKind::pickup) {
    cue(SoundKind::pickup, pickupClip(event), event.X);
  } else if (kind == types::eventKind::ultimate) {
    // Evolving and waking the guardian are ultimates too; they have their
    // own sounds, from the snapshot's changes.
    if (event.Value > 0 || isGuardianMove(event, scene)) {
      cue(SoundKind::ultimate, "ultimate", event.X);
    }
  } else if (kind == types::eventKind::matchEnd) {
    cue(SoundKind::matchEnd, event.Value > 0 ? "winner" : "draw", event.X);
  }
}

std::vector<SoundCue> SoundCues::HearChanges(const types::ArenaSnapshot& fresh) {
  const bool heard = primed;
  primed = true;

  std::unordered_set<std::string> shots;
  for (const types::ProjectileView& shot : fresh.Projectiles) {
    shots.insert(shot.ID);
    // An ultimate's own sound comes with its event.
    if (heard && !shot.IsUltimate && !projectileIDs.contains(shot.ID)) {
      cue(SoundKind::shot, "shot_" + shot.Element, shot.X);
    }
  }
  projectileIDs = std::move(shots);

  std::unordered_map<std::string, PlayerMark> marks;
  for (const types::PlayerView& player : fresh.Players) {
    marks[player.ID] = {player.State, player.Specie};
    if (!heard) continue;
    const auto before = players.find(player.ID);
    if (before == players.end()) {
      cue(SoundKind::join, "join", player.X);
      continue;
    }
    if (before->second.state == types::fighterState::respawning &&
        player.State == types::fighterState::active) {
      cue(SoundKind::respawn, "respawn", player.X);
    }
    if (before->second.specie != player.Specie) {
      cue(SoundKind::evolution, "evolution", player.X);
    }
  }
  players = std::move(marks);

  std::unordered_set<std::string> digging;
  for (const types::MoundView& mound : fresh.Mounds) {
    if (!mound.Digging) continue;
    digging.insert(mound.ID);
    if (heard && !diggingMounds.contains(mound.ID)) cue(SoundKind::dig, "dig", mound.X);
  }
  diggingMounds = std::move(digging);

  const bool sleeping = fresh.House && fresh.House->Sleeping;
  if (heard && houseSleeping && fresh.House && !sleeping) {
    cue(SoundKind::guardian, "guardian_wakes", fresh.House->X);
  }
  houseSleeping = sleeping;
  const bool standing = fresh.Boss && fresh.Boss->HP > 0;
  if (heard && bossStanding && fresh.Boss && !standing) {
    cue(SoundKind::guardian, "guardian_defeated", fresh.Boss->X);
  }
  bossStanding = standing;

  const double centre = kArenaW / 2;
  if (heard && fresh.Phase == types::phase::countdown && fresh.CountdownSec > 0 &&
      (phase != types::phase::countdown || fresh.CountdownSec != countdownSec)) {
    cue(SoundKind::countdown, "countdown_beep", centre);
  }
  if (heard && phase == types::phase::countdown && fresh.Phase == types::phase::fighting) {
    cue(SoundKind::countdown, "fight", centre);
  }
  phase = fresh.Phase;
  countdownSec = fresh.CountdownSec;
  return std::exchange(pending, {});
}

}  // namespace overlay
