// The game's sound clips, each made from a recipe of tones and noise.
#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace sound_clips {

struct Clip {
  std::string name;  // the file's name without ".wav"
  Samples samples;
};

// Every clip the display plays: a shot per element ("shot_" and the
// element), then the rest by what they mean in the game.
std::vector<Clip> MakeAllClips();

}  // namespace sound_clips
