// WAV files: reading the clips the build carries, and writing what the
// display would play, for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace overlay {

// 16-bit PCM samples of a WAV file, interleaved by channel.
struct PcmView {
  int sampleRate = 0;
  int channels = 0;
  std::span<const uint8_t> samples;  // little-endian 16-bit
};

// The PCM inside a WAV file's bytes; nothing when they are not a 16-bit
// PCM WAV file or are cut short.
std::optional<PcmView> readPcmWav(std::span<const uint8_t> bytes);

// Writes 16-bit stereo PCM to a WAV file as it comes. The header's sizes
// are brought up to date after every append, so the file is whole at any
// moment, even when the program ends without closing it.
class WavFileWriter {
 public:
  // Creates or truncates the file; check ok().
  WavFileWriter(const std::string& path, int sampleRate);
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  bool ok() const { return file != nullptr; }
  // Appends `frames` stereo frames; false when writing failed.
  bool Append(const int16_t* interleaved, std::size_t frames);

 private:
  bool writeHeader();

  std::FILE* file = nullptr;
  int rate = 0;
  uint64_t dataBytes = 0;
};

}  // namespace overlay
