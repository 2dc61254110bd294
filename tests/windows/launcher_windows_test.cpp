// The display program's file on Windows: written once, reused while its
// content is right, replaced when it is not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "host/launcher/display_launcher.h"
#include "host/platform/sha256.h"
#include "tests/support/sha256_sample.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes patternImage(std::size_t size, unsigned char seed) {
  Bytes image(size);
  for (std::size_t index = 0; index < size; ++index)
    image[index] = static_cast<unsigned char>(index * 31 + seed);
  return image;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& content) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));
}

// The file's identity and last write: a rewrite changes at least one.
struct fileStamp {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  FILETIME written{};
  bool operator==(const fileStamp& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow &&
           CompareFileTime(&written, &other.written) == 0;
  }
};

std::optional<fileStamp> stampOf(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return fileStamp{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                   info.ftLastWriteTime};
}

class WindowsLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device device;
    dir = fs::temp_directory_path() / ("gka_launcher_" + std::to_string(device()));
    ASSERT_TRUE(fs::create_directories(dir));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

TEST(WindowsSha256Test, MatchesKnownDigest) {
  const Bytes abc = {'a', 'b', 'c'};
  const std::optional<host::Sha256Digest> digest = host::computeSha256(abc);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, testsupport::kSha256OfAbc);
}

TEST_F(WindowsLauncherTest, FirstRunWritesAnExeSecondReusesItUntouched) {
  const Bytes image = patternImage(64 * 1024, 1);
  const host::OverlayBinary placed = host::ensureOverlayBinaryIn(image, dir);
  const std::string path = placed.path();
  ASSERT_FALSE(path.empty());
  // Windows starts the display by its path; no descriptor is held.
  EXPECT_EQ(placed.descriptor(), -1);
  EXPECT_EQ(fs::path(path).parent_path(), dir);
  EXPECT_EQ(fs::path(path).extension(), ".exe");
  EXPECT_EQ(readFile(path), image);
  // Only the program: no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  const std::optional<fileStamp> before = stampOf(path);
  ASSERT_TRUE(before.has_value());
  Sleep(20);  // a rewrite would carry a later write time
  EXPECT_EQ(host::ensureOverlayBinaryIn(image, dir).path(), path);
  const std::optional<fileStamp> after = stampOf(path);
  ASSERT_TRUE(after.has_value());
  // A running display holds its file open, and Windows refuses to replace
  // it: a rewrite on every start would soon leave no display at all.
  EXPECT_TRUE(*after == *before) << "the file was rewritten although its content was right";
}

TEST_F(WindowsLauncherTest, OtherContentOfTheSameSizeIsReplaced) {
  const Bytes image = patternImage(8192, 2);
  const std::string path = host::ensureOverlayBinaryIn(image, dir).path();
  ASSERT_FALSE(path.empty());
  writeFile(path, patternImage(8192, 3));
  EXPECT_EQ(host::ensureOverlayBinaryIn(image, dir).path(), path);
  EXPECT_EQ(readFile(path), image);
}

}  // namespace
