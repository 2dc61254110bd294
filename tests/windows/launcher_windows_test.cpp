// The display program's file on Windows: started from the host's folder
// when the installed one is the very image, else written once to the
// temporary folder, reused while its content is right, replaced when it is
// not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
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

// Paths come back from the launcher as UTF-8.
fs::path fromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// The installer puts the display beside the host; here the stand-in
// program plays both the image the host carries and the installed file.
class InstalledDisplayTest : public WindowsLauncherTest {
 protected:
  void SetUp() override {
    WindowsLauncherTest::SetUp();
    installDir = dir / "Program Files" / "Gloamfin Kids Arena";
    tempDir = dir / "temp";
    ASSERT_TRUE(fs::create_directories(installDir));
    ASSERT_TRUE(fs::create_directories(tempDir));
    image = readFile(GKA_STARTED_FROM_PROBE);
    ASSERT_GT(image.size(), 1024u);
  }
  std::size_t tempEntries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(tempDir), fs::directory_iterator()));
  }
  // Starts `program` as the host starts its display; returns the path the
  // started program reports as its own ("" when it never reports).
  std::string startedFrom(const host::OverlayBinary& program) {
    const fs::path marker = dir / "started_from.txt";
    SetEnvironmentVariableW(L"GKA_PROBE_OUT", marker.c_str());
    if (!host::startDisplayProgram(program, 47851, "")) return {};
    for (int attempt = 0; attempt < 600 && !fs::exists(marker); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Bytes text = readFile(marker);
    return std::string(text.begin(), text.end());
  }
  fs::path installDir, tempDir;
  Bytes image;
};

TEST_F(InstalledDisplayTest, MatchingDisplayBesideTheHostStartsFromThereAndWritesNothing) {
  const fs::path installed = installDir / "overlay.exe";
  writeFile(installed, image);
  const host::OverlayBinary program = host::ensureOverlayBinaryIn(image, tempDir, installDir);
  ASSERT_FALSE(program.path().empty());
  EXPECT_TRUE(fs::equivalent(fromUtf8(program.path()), installed));
  EXPECT_EQ(tempEntries(), 0u) << "the temporary folder was written";

  // While the checked file waits to be started, nobody can change it.
  HANDLE writer = CreateFileW(installed.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the installed display could be written";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(installed.c_str())) << "the installed display could be deleted";

  const std::string started = startedFrom(program);
  ASSERT_FALSE(started.empty()) << "the installed display did not start";
  EXPECT_TRUE(fs::equivalent(fromUtf8(started), installed)) << started;
  EXPECT_EQ(tempEntries(), 0u);
}

TEST_F(InstalledDisplayTest, OtherDisplayBesideTheHostIsLeftAndTheCarriedOneWrittenAndStarted) {
  Bytes other = image;
  other[other.size() / 2] ^= 0xff;
  const fs::path installed = installDir / "overlay.exe";
  writeFile(installed, other);
  const host::OverlayBinary program = host::ensureOverlayBinaryIn(image, tempDir, installDir);
  ASSERT_FALSE(program.path().empty());
  EXPECT_EQ(fromUtf8(program.path()).parent_path(), tempDir);
  EXPECT_EQ(readFile(fromUtf8(program.path())), image);
  EXPECT_EQ(readFile(installed), other) << "the installed file was touched";

  const std::string started = startedFrom(program);
  ASSERT_FALSE(started.empty()) << "the written display did not start";
  EXPECT_TRUE(fs::equivalent(fromUtf8(started), fromUtf8(program.path()))) << started;
}

}  // namespace
