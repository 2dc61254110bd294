/*
 * Reads 16-bit PCM out of WAV bytes held in memory and writes a stereo WAV file that grows by
 * appends. The reader walks the chunks and returns a view into the caller's bytes, which must
 * outlive it. The writer puts down a header at creation and rewrites it after each successful
 * write of samples, with sizes taken from dataBytes.
 */
#include "overlay/wav_file.h"

#include <array>
#include <cstring>
#include <limits>

namespace overlay {
namespace {

uint32_t u32At(std::span<const uint8_t> bytes, std::size_t at) {
  // The top byte is widened first, since shifting it as an int could reach the sign bit. Callers
  // check that the bytes exist.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
uint16_t u16At(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
bool tagAt(std::span<const uint8_t> bytes, std::size_t at, const char* tag) {
  return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

void putU32(uint8_t* out, uint32_t value) {
  for (int index = 0; index < 4; ++index) out[index] = static_cast<uint8_t>(value >> (8 * index));
}
void putU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;

}  // namespace

std::optional<PcmView> readPcmWav(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || !tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) {
    return std::nullopt;
  }
  PcmView pcm;
  bool haveFormat = false;
  // Chunks follow one another, each padded to an even length.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t length = u32At(bytes, at + 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within the data, so this subtraction cannot wrap, whereas body
    // + length might where size_t is 32 bits.
    if (length > bytes.size() - body) return std::nullopt;
    if (tagAt(bytes, at, "fmt ") && length >= 16) {
      if (u16At(bytes, body) != 1 || u16At(bytes, body + 14) != 16) return std::nullopt;
      pcm.channels = u16At(bytes, body + 2);
      pcm.sampleRate = static_cast<int>(u32At(bytes, body + 4));
      // A rate above the int range turns negative in the cast and is refused here too.
      haveFormat = pcm.channels > 0 && pcm.sampleRate > 0;
    } else if (tagAt(bytes, at, "data")) {
      if (!haveFormat) return std::nullopt;
      // Drops a trailing partial frame: 10 bytes of stereo become 8. The format check above keeps
      // the divisor from being zero.
      pcm.samples = bytes.subspan(body, length - length % (2 * pcm.channels));
      return pcm;
    }
    at = body + length + length % 2;
  }
  return std::nullopt;
}

WavFileWriter::WavFileWriter(const std::string& path, int sampleRate) : rate(sampleRate) {
  file = std::fopen(path.c_str(), "wb");
  // Closing on failure is what makes ok() false.
  if (file && !writeHeader()) {
    std::fclose(file);
    file = nullptr;
  }
}

WavFileWriter::~WavFileWriter() {
  if (file) std::fclose(file);
}

bool WavFileWriter::writeHeader() {
  // RIFF sizes are 32 bits: a file that outgrows them keeps the largest.
  const auto data = static_cast<uint32_t>(
      std::min<uint64_t>(dataBytes, std::numeric_limits<uint32_t>::max() - 36));
  std::array<uint8_t, 44> header{};
  std::memcpy(&header[0], "RIFF", 4);
  // 36 is the 44-byte header less its first 8 bytes; the cap above leaves room for it, so the sum
  // cannot wrap.
  putU32(&header[4], 36 + data);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  putU32(&header[16], 16);
  putU16(&header[20], 1);  // PCM
  putU16(&header[22], kChannels);
  putU32(&header[24], static_cast<uint32_t>(rate));
  putU32(&header[28], static_cast<uint32_t>(rate * kBytesPerFrame));
  putU16(&header[32], kBytesPerFrame);
  putU16(&header[34], 16);
  std::memcpy(&header[36], "data", 4);
  putU32(&header[40], data);
  // Overwrites the first 44 bytes in place, then returns to the end; without that last seek the
  // next append would land on top of the first samples.
  return std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
         std::fseek(file, 0, SEEK_END) == 0;
}

bool WavFileWriter::Append(const int16_t* interleaved, std::size_t frames) {
  if (!file) return false;
  // The file is little-endian, as every machine this runs on.
  const std::size_t bytes = frames * kBytesPerFrame;
  if (std::fwrite(interleaved, 1, bytes, file) != bytes) return false;
  // Counted before writeHeader, which reads it. 480 frames add 1920 bytes.
  dataBytes += bytes;
  return writeHeader() && std::fflush(file) == 0;
}

}  // namespace overlay
