/*
 * Builds the whole file in memory, header first and then the samples, and writes it out in one
 * call.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace sound_clips {
namespace {

// Low byte first, as RIFF wants on any machine: 48000 (0xBB80) becomes 80 BB 00 00.
void putU32(std::vector<char>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}
void putU16(std::vector<char>& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}
// Reads exactly four characters, hence the space in "fmt ".
void putTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool WriteWav(const std::string& path, const Samples& clip) {
  const auto dataBytes = static_cast<std::uint32_t>(clip.size() * 2);
  std::vector<char> out;
  putTag(out, "RIFF");
  // The bytes after this field: the 44-byte header less the 8 written so far, plus the samples.
  putU32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, 1);  // mono
  putU32(out, kSampleRate);
  putU32(out, kSampleRate * 2);
  putU16(out, 2);
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  for (float sample : clip) {
    // Clamped first, since a louder sample would not fit the 16-bit cast: 1.5 gives 32767, -1.0
    // gives -32767.
    const double scaled = std::round(std::clamp(static_cast<double>(sample), -1.0, 1.0) * 32767);
    putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace sound_clips
