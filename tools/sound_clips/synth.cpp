#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound_clips {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

void growTo(Samples& clip, double end) {
  const auto needed = static_cast<std::size_t>(std::ceil(end * kSampleRate)) + 1;
  if (clip.size() < needed) clip.resize(needed, 0.0f);
}

// Rises as half a cosine over `attack`, falls exponentially by `decay` and
// as half a cosine over the last `release` seconds.
double envelope(double t, double length, double attack, double decay, double release) {
  double level = 1;
  if (attack > 0 && t < attack) level *= 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack);
  if (decay > 0) level *= std::exp(-t / decay);
  const double left = length - t;
  if (release > 0 && left < release) {
    level *= 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(0.0, left) / release);
  }
  return level;
}

}  // namespace

void AddTone(Samples& clip, const Tone& tone) {
  growTo(clip, tone.start + tone.length);
  const auto first = static_cast<std::size_t>(tone.start * kSampleRate);
  const auto count = static_cast<std::size_t>(tone.length * kSampleRate);
  const double freqEnd = tone.freqEnd > 0 ? tone.freqEnd : tone.freq;
  double phase = 0;
  for (std::size_t index = 0; index < count; ++index) {
    const double t = static_cast<double>(index) / kSampleRate;
    // An exponential glide sounds even to the ear.
    double freq = tone.freq * std::pow(freqEnd / tone.freq, t / tone.length);
    if (tone.vibratoDepth > 0) {
      freq *= 1 + tone.vibratoDepth * std::sin(kTwoPi * tone.vibratoHz * t);
    }
    phase += freq / kSampleRate;
    double value = 0;
    for (const Partial& partial : tone.partials) {
      // Partials above the hearing range would only fold back as noise.
      if (freq * partial.ratio < kSampleRate / 2.5) {
        value += partial.amp * std::sin(kTwoPi * partial.ratio * phase);
      }
    }
    clip[first + index] += static_cast<float>(
        tone.amp * value * envelope(t, tone.length, tone.attack, tone.decay, tone.release));
  }
}

void AddNoise(Samples& clip, const Noise& noise) {
  growTo(clip, noise.start + noise.length);
  const auto first = static_cast<std::size_t>(noise.start * kSampleRate);
  const auto count = static_cast<std::size_t>(noise.length * kSampleRate);
  const double cutoffEnd = noise.cutoffEnd > 0 ? noise.cutoffEnd : noise.cutoff;
  std::uint32_t state = noise.seed * 2654435761u + 1;
  // Four one-pole low-passes in a row: a soft rush with no hiss left above
  // the corner.
  double stages[4] = {};
  for (std::size_t index = 0; index < count; ++index) {
    const double t = static_cast<double>(index) / kSampleRate;
    state = state * 1664525u + 1013904223u;
    double value = static_cast<double>(state >> 8) / (1u << 24) * 2 - 1;
    const double cutoff = noise.cutoff * std::pow(cutoffEnd / noise.cutoff, t / noise.length);
    const double k = 1 - std::exp(-kTwoPi * cutoff / kSampleRate);
    for (double& stage : stages) {
      stage += k * (value - stage);
      value = stage;
    }
    // The filter takes power away; give back some so `amp` means roughly
    // the level heard.
    const double gain = std::min(6.0, std::sqrt(kSampleRate / (2 * cutoff)));
    clip[first + index] +=
        static_cast<float>(noise.amp * gain * value *
                           envelope(t, noise.length, noise.attack, noise.decay, noise.release));
  }
}

void Normalize(Samples& clip, double peak) {
  float highest = 0;
  for (float sample : clip) highest = std::max(highest, std::abs(sample));
  if (highest <= 0) return;
  const auto scale = static_cast<float>(peak / highest);
  for (float& sample : clip) sample *= scale;
  // Below a 16-bit step is silence.
  const float quiet = 1.0f / 32768;
  while (!clip.empty() && std::abs(clip.back()) < quiet) clip.pop_back();
}

}  // namespace sound_clips
