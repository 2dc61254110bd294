// SoundPlayer: plays the display's sound cues through OpenAL Soft, which
// mixes, pans and resamples them and reaches the system's sound server
// (PulseAudio or PipeWire, WASAPI on Windows).
//
// Threads: every OpenAL call, the device's opening included, happens on the
// player's own thread. Play and SetLevel may be called from any thread and
// never wait on the device: they hand the cue or the level over under a
// short lock or through an atomic.
//
// With a file path, nothing is played: the mix is written to that file as
// 16-bit stereo WAV at kFileSampleRate, in real time, as a device would
// take it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "overlay/bounded_queue.h"
#include "overlay/sound_cues.h"

namespace overlay {

inline constexpr int kFileSampleRate = 48000;
inline constexpr int kDefaultVolume = 60;

class SoundPlayer {
 public:
  // Starts the player's thread, which opens the system's default sound
  // device, or writes to `filePath` when it is not empty; returns at once.
  // Without a device the player stays muted, says so in one line on
  // stderr, and takes cues as ever.
  explicit SoundPlayer(std::string filePath = {});
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Queues a cue; a full queue drops it.
  void Play(SoundCue cue);
  // The level, 0 … 100 (values outside are clamped), and mute.
  void SetLevel(int volume, bool muted);

 private:
  struct Output;
  void run();

  const std::string path;
  BoundedQueue<SoundCue> cues{64};
  std::atomic<int> volume{kDefaultVolume};
  std::atomic<bool> muted{false};
  std::atomic<bool> stopping{false};
  std::thread thread;  // started when everything above exists
};

}  // namespace overlay
