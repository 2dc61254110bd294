// The sound player's file mode, through the real OpenAL mixer: what it
// writes is the mix, panned and at the level set, and never ahead of the
// clock. Each step waits until the file shows the one before, so the
// checks do not depend on how fast the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "overlay/overlay_game.h"
#include "overlay/party_state.h"
#include "overlay/sound_player.h"
#include "overlay/wav_file.h"

namespace overlay {
namespace {

using Clock = std::chrono::steady_clock;

struct StereoFile {
  std::vector<int16_t> left, right;
  int rate = 0;
};

StereoFile readBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  StereoFile file;
  const auto pcm = readPcmWav(bytes);
  if (!pcm || pcm->channels != 2) return file;
  file.rate = pcm->sampleRate;
  for (std::size_t at = 0; at + 4 <= pcm->samples.size(); at += 4) {
    auto sample = [&](std::size_t offset) {
      return static_cast<int16_t>(pcm->samples[at + offset] | pcm->samples[at + offset + 1] << 8);
    };
    file.left.push_back(sample(0));
    file.right.push_back(sample(2));
  }
  return file;
}

// The first frame at or after `from` that is not silent, waiting for the
// file to grow; -1 when none comes within a few seconds.
long waitForSound(const std::string& path, std::size_t from) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const StereoFile file = readBack(path);
    for (std::size_t at = from; at < file.left.size(); ++at) {
      if (file.left[at] != 0 || file.right[at] != 0) return static_cast<long>(at);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Waits until the file holds `frames`, then the loudest left and right
// samples of [from, from + frames).
std::pair<int, int> peaksOf(const std::string& path, std::size_t from, std::size_t frames) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  StereoFile file = readBack(path);
  while (file.left.size() < from + frames && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    file = readBack(path);
  }
  int left = 0, right = 0;
  for (std::size_t at = from; at < std::min(file.left.size(), from + frames); ++at) {
    left = std::max(left, std::abs(int{file.left[at]}));
    right = std::max(right, std::abs(int{file.right[at]}));
  }
  return {left, right};
}

std::string freshPath(const std::string& stem) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return (std::filesystem::path(::testing::TempDir()) / (stem + std::to_string(stamp) + ".wav"))
      .string();
}

// Waits until the file holds `frames` after `from`; false if it never does.
bool waitForFrames(const std::string& path, std::size_t from, std::size_t frames) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (readBack(path).left.size() < from + frames) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(SoundPlayer, FileModeWritesThePannedMixAtItsLevelInRealTime) {
  const std::string path = freshPath("sound_player_");
  const Clock::time_point start = Clock::now();
  constexpr std::size_t kClip = kFileSampleRate / 5;  // a hit and its tail
  {
    SoundPlayer player(path);
    player.SetLevel(100, false);
    player.Play({SoundKind::hit, "hit", -0.8f});
    const long first = waitForSound(path, 0);
    ASSERT_GE(first, 0) << "the hit never reached the file";
    const auto [left, right] = peaksOf(path, first, kClip);
    EXPECT_GT(left, 2 * right) << "a sound on the left is louder on the left";

    // Half the slider is a quarter of the loudness, heard as half.
    player.Play({SoundKind::hit, "hit", 0});
    const long loud = waitForSound(path, first + kClip);
    ASSERT_GE(loud, 0);
    const auto full = peaksOf(path, loud, kClip);
    player.SetLevel(50, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.Play({SoundKind::hit, "hit", 0});
    const long soft = waitForSound(path, loud + kClip);
    ASSERT_GE(soft, 0);
    const auto half = peaksOf(path, soft, kClip);
    EXPECT_NEAR(static_cast<double>(half.first) / full.first, 0.25, 0.05);

    // Muted, a cue leaves the file silent (the mixer's dither aside: a
    // step or two of 32768 is nothing anyone hears).
    player.SetLevel(100, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::size_t mutedFrom = readBack(path).left.size();
    player.Play({SoundKind::hit, "hit", 0});
    const auto muted = peaksOf(path, mutedFrom, kClip);
    EXPECT_LE(std::max(muted.first, muted.second), 4);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const StereoFile file = readBack(path);
  EXPECT_EQ(file.rate, kFileSampleRate);
  EXPECT_LE(static_cast<double>(file.left.size()), elapsed * kFileSampleRate + 1)
      << "the file ran ahead of the clock";
  std::filesystem::remove(path);
}

// The host's party state sets the level of what the display's snapshots
// play: muted, a hit is not heard; unmuted, the next one is.
TEST(SoundPlayer, ThePartyStateMutesAndUnmutesTheGamesSound) {
  const std::string path = freshPath("party_sound_");
  {
    SoundPlayer player(path);
    OverlayGame game(1280, 720);
    game.SetSound(&player);
    types::ArenaSnapshot scene;
    scene.Phase = "fighting";
    game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));

    PartyState party;
    party.volume = 100;
    party.muted = true;
    game.ReceivePartyState(party);
    scene.RecentEvents.push_back({1, "damage", "-10", "fire", 640, 360, 10});
    game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));
    const std::size_t mutedFrom = readBack(path).left.size();
    // The player has taken the cue once it has written past it.
    ASSERT_TRUE(waitForFrames(path, mutedFrom, kFileSampleRate / 3));
    const auto muted = peaksOf(path, mutedFrom, kFileSampleRate / 3);
    EXPECT_LE(std::max(muted.first, muted.second), 4);

    party.muted = false;
    game.ReceivePartyState(party);
    scene.RecentEvents.push_back({2, "damage", "-10", "fire", 640, 360, 10});
    game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));
    EXPECT_GE(waitForSound(path, mutedFrom + kFileSampleRate / 3), 0);
  }
  std::filesystem::remove(path);
}

TEST(SoundPlayer, AFileThatCannotBeWrittenLeavesTheGameMutedAndRunning) {
  SoundPlayer player("/nonexistent-folder/sound.wav");
  player.Play({SoundKind::hit, "hit", 0});
  player.SetLevel(30, false);
}

}  // namespace
}  // namespace overlay
