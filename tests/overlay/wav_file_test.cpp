// WAV files: the writer's file is whole after every append, and the reader
// takes only 16-bit PCM that is all there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "overlay/wav_file.h"

namespace overlay {
namespace {

// Reads the whole file as it is on disk now; one that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavFile, TheWrittenFileIsWholeAfterEveryAppend) {
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) /
       ("wav_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
        ".wav"))
          .string();
  {
    // The inner scope closes the writer before the file is removed.
    WavFileWriter writer(path, 48000);
    ASSERT_TRUE(writer.ok());
    // Three stereo frames with left and right interleaved: 6 samples of 2 bytes, so 12 bytes per
    // append. Append is given the number of frames, 3, not of samples.
    const std::vector<int16_t> frames = {1, -1, 2, -2, 3, -3};
    for (int round = 1; round <= 2; ++round) {
      ASSERT_TRUE(writer.Append(frames.data(), 3));
      // Read while the writer still holds the file open.
      const std::vector<uint8_t> bytes = fileBytes(path);
      const auto pcm = readPcmWav(bytes);
      ASSERT_TRUE(pcm.has_value());
      EXPECT_EQ(pcm->sampleRate, 48000);
      EXPECT_EQ(pcm->channels, 2);
      EXPECT_EQ(pcm->samples.size(), 12u * round);
      // 56 bytes after the first round and 68 after the second. The sizes in the header must grow
      // with each append, or the reader would not find all the data while the writer is still
      // open.
      EXPECT_EQ(bytes.size(), 44 + 12u * round);
    }
  }
  std::filesystem::remove(path);
  // A path that cannot be opened shows in ok(), not as an exception.
  EXPECT_FALSE(WavFileWriter("/nonexistent-folder/x.wav", 48000).ok());
}

TEST(WavFile, TheReaderRefusesWhatIsNot16BitPcmOrIsCutShort) {
  // A 44-byte header for mono 16-bit PCM with two samples of data.
  const std::vector<uint8_t> good = {'R',  'I',  'F', 'F', 40, 0,    0, 0, 'W', 'A', 'V', 'E',
                                     'f',  'm',  't', ' ', 16, 0,    0, 0, 1,   0,   1,   0,
                                     0x80, 0xbb, 0,   0,   0,  0x77, 1, 0, 2,   0,   16,  0,
                                     'd',  'a',  't', 'a', 4,  0,    0, 0, 1,   0,   2,   0};
  // The unchanged header must be accepted first; otherwise the refusals below would prove nothing.
  const auto pcm = readPcmWav(good);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->sampleRate, 48000);
  // `samples` holds raw bytes, so two 16-bit samples count as 4.
  EXPECT_EQ(pcm->samples.size(), 4u);

  // Each case changes a single byte of the good file, so a refusal can only come from that field.
  // With 9 at offset 40, for example, the header claims 9 bytes of data where only 4 follow.
  struct Broken {
    const char* name;
    std::size_t at;
    uint8_t value;
  };
  for (const Broken& broken :
       {Broken{"not RIFF", 0, 'X'}, Broken{"not PCM", 20, 3}, Broken{"8-bit", 34, 8},
        Broken{"data longer than the file", 40, 9}, Broken{"no channels", 22, 0}}) {
    SCOPED_TRACE(broken.name);
    std::vector<uint8_t> bytes = good;
    bytes[broken.at] = broken.value;
    EXPECT_FALSE(readPcmWav(bytes).has_value());
  }
  // 30 bytes end inside the format chunk, so the reader must check the length before it reads the
  // fields.
  EXPECT_FALSE(readPcmWav(std::vector<uint8_t>(good.begin(), good.begin() + 30)).has_value());
}

}  // namespace
}  // namespace overlay
