#include "overlay/sound_player.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "overlay/embedded_files.h"
#include "overlay/wav_file.h"

namespace overlay {
namespace {

using Clock = std::chrono::steady_clock;

// Voices each kind may sound at once: a storm of shots stays a patter.
constexpr std::array<int, kSoundKinds> kVoicesPerKind{
    2,  // shot
    3,  // hit
    2,  // ko
    2,  // respawn
    2,  // ultimate
    2,  // pickup
    2,  // dig
    1,  // evolution
    1,  // countdown
    1,  // matchEnd
    1,  // guardian
    2,  // join
};

// The least time between two starts of one kind: eight children firing
// at once are heard as a brisk patter, not a wall of sound.
constexpr std::array<std::chrono::milliseconds, kSoundKinds> kLeastGapPerKind{
    std::chrono::milliseconds(90),  // shot
    std::chrono::milliseconds(60),  // hit
    std::chrono::milliseconds(0),   // ko
    std::chrono::milliseconds(0),   // respawn
    std::chrono::milliseconds(0),   // ultimate
    std::chrono::milliseconds(0),   // pickup
    std::chrono::milliseconds(0),   // dig
    std::chrono::milliseconds(0),   // evolution
    std::chrono::milliseconds(0),   // countdown
    std::chrono::milliseconds(0),   // matchEnd
    std::chrono::milliseconds(0),   // guardian
    std::chrono::milliseconds(0),   // join
};

// The file is rendered in slices of 10 ms, each when its time has come.
constexpr int kSliceFrames = kFileSampleRate / 100;
// How often an idle device player looks at the level and for stopping.
constexpr auto kIdleWait = std::chrono::milliseconds(50);

// OpenAL's null output is no device: nothing would be heard.
constexpr const char* kNullDeviceName = "No Output";

// The ear hears loudness roughly as the square of the slider's travel.
float gainOf(int volume, bool muted) {
  if (muted) return 0;
  const float level = static_cast<float>(std::clamp(volume, 0, 100)) / 100;
  return level * level;
}

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 0);
#endif
}

std::string systemClockText() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                static_cast<long long>(micros % 1000000));
  return text;
}

}  // namespace

// The device (or the loopback device of file mode), its context, the
// clips' buffers and the voices. The player's thread alone touches it.
struct SoundPlayer::Output {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::unordered_map<std::string, ALuint> buffers;
  std::array<std::vector<ALuint>, kSoundKinds> voices;
  std::array<Clock::time_point, kSoundKinds> lastStart{};
  float gain = -1;

  ~Output() {
    if (!context) {
      if (device) alcCloseDevice(device);
      return;
    }
    for (auto& kind : voices) {
      if (!kind.empty()) alDeleteSources(static_cast<ALsizei>(kind.size()), kind.data());
    }
    for (auto& [name, buffer] : buffers) alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }

  // A context on `device` (taken over even on failure); false on failure.
  bool Start(ALCdevice* opened, const ALCint* attributes) {
    device = opened;
    if (!device) return false;
    context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) return false;
    // Sounds are panned, never placed at a distance: no fading with range.
    alDistanceModel(AL_NONE);
    loadClips();
    for (int kind = 0; kind < kSoundKinds; ++kind) {
      voices[kind].resize(static_cast<std::size_t>(kVoicesPerKind[kind]));
      alGenSources(kVoicesPerKind[kind], voices[kind].data());
      for (ALuint voice : voices[kind]) alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    return alGetError() == AL_NO_ERROR;
  }

  void loadClips() {
    for (const EmbeddedFile& file : embeddedSounds().files()) {
      const std::optional<PcmView> pcm = readPcmWav(file.bytes);
      if (!pcm || pcm->channels != 1) continue;
      std::string_view name = file.path.substr(file.path.rfind('/') + 1);
      name.remove_suffix(name.size() - name.rfind('.'));
      ALuint buffer = 0;
      alGenBuffers(1, &buffer);
      alBufferData(buffer, AL_FORMAT_MONO16, pcm->samples.data(),
                   static_cast<ALsizei>(pcm->samples.size()), pcm->sampleRate);
      buffers.emplace(std::string(name), buffer);
    }
  }

  void SetGain(float wanted) {
    if (wanted == gain) return;
    gain = wanted;
    alListenerf(AL_GAIN, gain);
  }

  // Starts the cue on a quiet voice of its kind; with none free, or too
  // soon after the last of its kind, it is left out, so a busy moment never
  // cuts a sound off.
  void Play(const SoundCue& cue, Clock::time_point now) {
    const auto buffer = buffers.find(cue.clip);
    if (buffer == buffers.end()) return;
    const auto kind = static_cast<std::size_t>(cue.kind);
    if (now - lastStart[kind] < kLeastGapPerKind[kind]) return;
    for (ALuint voice : voices[kind]) {
      ALint state = AL_STOPPED;
      alGetSourcei(voice, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) continue;
      // On a unit circle in front of the listener: left, centre or right.
      const float pan = std::clamp(cue.pan, -1.0f, 1.0f);
      alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer->second));
      alSource3f(voice, AL_POSITION, pan, 0, -std::sqrt(1 - pan * pan));
      alSourcePlay(voice);
      lastStart[kind] = now;
      return;
    }
  }
};

SoundPlayer::SoundPlayer(std::string filePath) : path(std::move(filePath)) {
  // OpenAL reports its own troubles on stderr; the player's one line says
  // what matters. Set before OpenAL first reads it, on this thread.
  if (!std::getenv("ALSOFT_LOGLEVEL")) setEnvironment("ALSOFT_LOGLEVEL", "0");
  thread = std::thread([this] { run(); });
}

SoundPlayer::~SoundPlayer() {
  cues.Signal().Notify([this] { stopping.store(true); });
  thread.join();
}

void SoundPlayer::Play(SoundCue cue) { cues.TryPush(std::move(cue)); }

void SoundPlayer::SetLevel(int level, bool mute) {
  volume.store(std::clamp(level, 0, 100));
  muted.store(mute);
  cues.Signal().Notify([] {});
}

void SoundPlayer::run() {
  Output output;
  std::optional<WavFileWriter> file;
  // No head-tracked 3D sound: plain left-right panning for speakers.
  std::vector<ALCint> attributes{ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE};
  bool started = false;
  if (path.empty()) {
    attributes.push_back(0);
    ALCdevice* device = alcOpenDevice(nullptr);
    const char* name = device ? alcGetString(device, ALC_DEVICE_SPECIFIER) : nullptr;
    if (name && std::string_view(name) != kNullDeviceName) {
      started = output.Start(device, attributes.data());
    } else if (device) {
      alcCloseDevice(device);
    }
    if (started) {
      std::fprintf(stderr, "overlay: sound plays on %s\n", name);
    } else {
      std::fprintf(stderr, "overlay: no sound device, the game stays muted\n");
    }
  } else {
    file.emplace(path, kFileSampleRate);
    attributes.insert(attributes.end(),
                      {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                       ALC_SHORT_SOFT, ALC_FREQUENCY, kFileSampleRate, 0});
    started = file->ok() && output.Start(alcLoopbackOpenDeviceSOFT(nullptr), attributes.data());
    if (!started) {
      std::fprintf(stderr, "overlay: cannot write sound to %s, the game stays muted\n",
                   path.c_str());
    }
  }

  // File mode: slice n covers [n, n + 1) hundredths of a second after
  // `base` and is rendered once that time is over, as a device would take
  // it. The file's timeline stays the clock's: a writer that fell behind
  // catches up at once.
  const Clock::time_point base = Clock::now();
  if (started && file) {
    std::fprintf(stderr, "overlay: sound goes to %s at %d Hz, its first sample at %s s\n",
                 path.c_str(), kFileSampleRate, systemClockText().c_str());
  }
  auto sliceEnd = [base](int64_t slice) {
    return base + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(slice + 1) / 100));
  };
  std::vector<int16_t> slice(kSliceFrames * 2);
  int64_t slices = 0;
  while (true) {
    std::vector<SoundCue> taken;
    {
      std::unique_lock lock(cues.Signal().mu);
      auto ready = [&] { return stopping.load() || cues.ReadyLocked(); };
      if (started && file) {
        cues.Signal().cv.wait_until(lock, sliceEnd(slices), ready);
      } else {
        cues.Signal().cv.wait_for(lock, kIdleWait, ready);
      }
      if (stopping.load()) return;
      while (auto cue = cues.PopLocked()) taken.push_back(std::move(*cue));
    }
    if (!started) continue;
    output.SetGain(gainOf(volume.load(), muted.load()));
    const Clock::time_point now = Clock::now();
    for (const SoundCue& cue : taken) output.Play(cue, now);
    if (!file) continue;
    while (started && now >= sliceEnd(slices)) {
      alcRenderSamplesSOFT(output.device, slice.data(), kSliceFrames);
      if (!file->Append(slice.data(), kSliceFrames)) {
        std::fprintf(stderr, "overlay: writing sound to %s failed, the game stays muted\n",
                     path.c_str());
        started = false;
      }
      ++slices;
    }
  }
}

}  // namespace overlay
