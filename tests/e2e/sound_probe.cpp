// Looks into a WAV file the display wrote:
//   sound_probe find MIX.wav CLIP.wav AT [SPAN]
//                                          where CLIP sounds best within SPAN
//                                          seconds (default 0.5) of AT
//                                          (seconds from the file's start):
//                                          "OFFSET SCORE", the offset from AT
//                                          in seconds and the match, 0 … 1
//   sound_probe peak MIX.wav FROM TO       the loudest sample there, 0 … 1
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "overlay/wav_file.h"

namespace {

struct Pcm {
  int rate = 0, channels = 0;
  std::vector<int16_t> interleaved;
};

bool load(const char* path, Pcm& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const auto pcm = overlay::readPcmWav(bytes);
  if (!pcm) {
    std::fprintf(stderr, "sound_probe: %s is no 16-bit PCM WAV file\n", path);
    return false;
  }
  out.rate = pcm->sampleRate;
  out.channels = pcm->channels;
  for (std::size_t at = 0; at + 2 <= pcm->samples.size(); at += 2) {
    out.interleaved.push_back(static_cast<int16_t>(pcm->samples[at] | pcm->samples[at + 1] << 8));
  }
  return true;
}

// The channels summed: a panned sound is a scaled copy of its clip in each.
std::vector<double> monoOf(const Pcm& pcm) {
  std::vector<double> mono(pcm.interleaved.size() / pcm.channels);
  for (std::size_t frame = 0; frame < mono.size(); ++frame) {
    for (int channel = 0; channel < pcm.channels; ++channel) {
      mono[frame] += pcm.interleaved[frame * pcm.channels + channel] / 32768.0;
    }
  }
  return mono;
}

// The clip's normalised correlation with the mix at each start in the
// window; the best one wins.
int find(const Pcm& mixPcm, const Pcm& clipPcm, double at, double spanSeconds) {
  if (clipPcm.rate != mixPcm.rate) {
    std::fprintf(stderr, "sound_probe: the clip's rate %d is not the mix's %d\n", clipPcm.rate,
                 mixPcm.rate);
    return 1;
  }
  const std::vector<double> mix = monoOf(mixPcm), clip = monoOf(clipPcm);
  double clipEnergy = 0;
  for (double sample : clip) clipEnergy += sample * sample;
  if (clipEnergy <= 0) return 1;
  const long span = std::lround(spanSeconds * mixPcm.rate);
  const long centre = std::lround(at * mixPcm.rate);
  const long length = static_cast<long>(clip.size());
  double bestScore = -1;
  long best = centre;
  for (long start = std::max(0L, centre - span); start <= centre + span; ++start) {
    if (start + length > static_cast<long>(mix.size())) break;
    double dot = 0, energy = 0;
    for (long index = 0; index < length; ++index) {
      dot += mix[start + index] * clip[index];
      energy += mix[start + index] * mix[start + index];
    }
    if (energy <= 0) continue;
    const double score = dot / std::sqrt(energy * clipEnergy);
    if (score > bestScore) {
      bestScore = score;
      best = start;
    }
  }
  std::printf("%.4f %.3f\n", static_cast<double>(best - centre) / mixPcm.rate, bestScore);
  return 0;
}

// The loudest sample of any channel in [from, to) seconds.
void peak(const Pcm& pcm, double from, double to) {
  const auto frames = pcm.interleaved.size() / pcm.channels;
  const auto first = static_cast<std::size_t>(std::max(0.0, from) * pcm.rate);
  const auto last = std::min(frames, static_cast<std::size_t>(std::max(0.0, to) * pcm.rate));
  int loudest = 0;
  for (std::size_t at = first * pcm.channels; at < last * pcm.channels; ++at) {
    loudest = std::max(loudest, std::abs(int{pcm.interleaved[at]}));
  }
  std::printf("%.5f\n", loudest / 32768.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  Pcm mix, clip;
  if (command == "find" && (argc == 5 || argc == 6)) {
    if (!load(argv[2], mix) || !load(argv[3], clip)) return 1;
    return find(mix, clip, std::atof(argv[4]), argc == 6 ? std::atof(argv[5]) : 0.5);
  }
  if (command == "peak" && argc == 5) {
    if (!load(argv[2], mix)) return 1;
    peak(mix, std::atof(argv[3]), std::atof(argv[4]));
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: sound_probe find MIX.wav CLIP.wav AT [SPAN] | sound_probe peak MIX.wav FROM TO\n");
  return 2;
}
