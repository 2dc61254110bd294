// The few sound shapes every clip is built from: tones with a pitch glide,
// a few partials and a soft envelope, and low-passed noise. All times are
// seconds; amplitudes are fractions of full scale.
#pragma once

#include <cstdint>
#include <vector>

namespace sound_clips {

inline constexpr int kSampleRate = 48000;

// A mono clip at kSampleRate.
using Samples = std::vector<float>;

// A partial of a tone: its frequency as a multiple of the tone's, and its
// share of the tone's amplitude.
struct Partial {
  double ratio = 1;
  double amp = 1;
};

struct Tone {
  double start = 0, length = 0.1;
  double freq = 440;
  double freqEnd = 0;  // the glide's last frequency; 0 keeps `freq`
  double amp = 0.3;
  double attack = 0.005;                   // a smooth rise: no click at the start
  double decay = 0;                        // exponential fall's time constant; 0 holds the level
  double release = 0.02;                   // a smooth fall at the end
  double vibratoHz = 0, vibratoDepth = 0;  // depth as a fraction of the frequency
  std::vector<Partial> partials{{1, 1}};
};

struct Noise {
  double start = 0, length = 0.1;
  double amp = 0.2;
  double cutoff = 2000;  // low-pass corner, Hz
  double cutoffEnd = 0;  // 0 keeps `cutoff`
  double attack = 0.005, decay = 0, release = 0.02;
  std::uint32_t seed = 1;
};

void AddTone(Samples& clip, const Tone& tone);
void AddNoise(Samples& clip, const Noise& noise);

// Scales the clip so that its highest sample is `peak`, and trims a silent
// tail.
void Normalize(Samples& clip, double peak);

}  // namespace sound_clips
