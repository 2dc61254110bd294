#pragma once

#include <string>

#include "synth.h"

namespace sound_clips {

// Writes the clip as a 16-bit mono PCM WAV file at kSampleRate, with the
// canonical 44-byte header and nothing else; true on success.
bool WriteWav(const std::string& path, const Samples& clip);

}  // namespace sound_clips
