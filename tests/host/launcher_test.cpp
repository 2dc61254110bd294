// Display launcher: the display program's file in the temporary directory and
// the start of the display process.
#include "host/launcher/display_launcher.h"
#include "host/platform/overlay_file.h"
#include "host/platform/sha256.h"
#include "tests/support/sha256_sample.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uid_t nobodyUid = 65534;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A stand-in image of `size` bytes that is no real program.
Bytes patternImage(std::size_t size, unsigned char seed) {
  Bytes image(size);
  for (std::size_t index = 0; index < size; ++index)
    image[index] = static_cast<unsigned char>(index * 31 + seed);
  return image;
}

// A shell script padded to `size` bytes that writes `word` to `marker`.
Bytes markerScript(const fs::path& marker, const std::string& word, std::size_t size) {
  // Written aside and renamed, so the marker never exists without its word.
  const std::string part = marker.string() + ".part";
  std::string script = "#!/bin/sh\necho " + word + " > '" + part + "' && mv '" + part + "' '" +
                       marker.string() + "'\n";
  script.resize(size - 1, '#');
  script += "\n";
  return bytesOf(script);
}

std::string expectedFileName(const Bytes& image) {
  const std::optional<host::Sha256Digest> digest = host::computeSha256(image);
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string name = "gloamfin_kids_overlay_";
  for (int index = 0; index < 6; ++index) {
    name.push_back(hexDigits[(*digest)[index] >> 4]);
    name.push_back(hexDigits[(*digest)[index] & 0x0f]);
  }
  return name;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& content, mode_t mode) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()),
             static_cast<std::streamsize>(content.size()));
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct stat statOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

bool waitForFile(const fs::path& path) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Where the launcher placed the image, "" for nowhere.
std::string placedPath(std::span<const unsigned char> image, const fs::path& dir) {
  return host::ensureOverlayBinaryIn(image, dir).path();
}

// A fresh temporary directory per test, removed afterwards.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gka_launcher_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename());
    return names;
  }
  fs::path dir;
};

TEST(Sha256Test, MatchesKnownDigest) {
  const std::optional<host::Sha256Digest> digest = host::computeSha256(bytesOf("abc"));
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, testsupport::kSha256OfAbc);
}

TEST_F(LauncherTest, FirstRunWritesImageUnderDigestName) {
  const Bytes image = patternImage(4096, 1);
  const std::string path = placedPath(image, dir);
  EXPECT_EQ(path, (dir / expectedFileName(image)).string());
  EXPECT_EQ(readFile(path), image);
  const struct stat info = statOf(path);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  // No temporary file is left behind.
  EXPECT_EQ(entries(), std::vector<std::string>{expectedFileName(image)});
}

TEST_F(LauncherTest, SecondRunReusesFileWithoutWriting) {
  const Bytes image = patternImage(4096, 2);
  const std::string path = placedPath(image, dir);
  ASSERT_FALSE(path.empty());
  const struct stat before = statOf(path);
  EXPECT_EQ(placedPath(image, dir), path);
  const struct stat after = statOf(path);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(LauncherTest, DifferentImagesGetDifferentFiles) {
  const std::string first = placedPath(patternImage(4096, 3), dir);
  const std::string second = placedPath(patternImage(4096, 4), dir);
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(first), patternImage(4096, 3));
  EXPECT_EQ(readFile(second), patternImage(4096, 4));
}

TEST_F(LauncherTest, ImageShorterThanOneKilobyteMeansNoDisplay) {
  EXPECT_EQ(placedPath(patternImage(1023, 5), dir), "");
  EXPECT_EQ(placedPath({}, dir), "");
  EXPECT_TRUE(entries().empty());
  EXPECT_NE(placedPath(patternImage(1024, 5), dir), "");
}

// A file already under the name that must not be started as it is: each is
// replaced by a fresh copy of the image.
TEST_F(LauncherTest, UntrustworthyFileUnderTheNameIsReplaced) {
  const Bytes image = patternImage(4096, 6);
  struct planted {
    const char* what;
    Bytes content;
    mode_t mode;
  };
  const planted cases[] = {
      {"same size, other content", patternImage(4096, 7), 0700},
      {"other size", patternImage(5000, 6), 0700},
      {"right content, group-writable", image, 0770},
      {"right content, world-writable", image, 0757},
      {"right content, not runnable", image, 0600},
  };
  for (const planted& existing : cases) {
    SCOPED_TRACE(existing.what);
    const fs::path target = dir / expectedFileName(image);
    writeFile(target, existing.content, existing.mode);
    const ino_t plantedInode = statOf(target).st_ino;

    EXPECT_EQ(placedPath(image, dir), target.string());
    EXPECT_EQ(readFile(target), image);
    const struct stat after = statOf(target);
    EXPECT_NE(after.st_ino, plantedInode);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_EQ(entries().size(), 1u);
    fs::remove(target);
  }
}

TEST_F(LauncherTest, SymlinkUnderTheNameIsReplacedNotFollowed) {
  const Bytes image = patternImage(4096, 8);
  const fs::path elsewhere = dir / "elsewhere";
  writeFile(elsewhere, image, 0700);
  const fs::path target = dir / expectedFileName(image);
  fs::create_symlink(elsewhere, target);

  EXPECT_EQ(placedPath(image, dir), target.string());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(readFile(target), image);
}

// The file that runs is the image, not whatever had the right name and size.
TEST_F(LauncherTest, PlantedFileOfRightSizeIsNeverRun) {
  const fs::path marker = dir / "marker";
  const Bytes image = markerScript(marker, "image", 2048);
  writeFile(dir / expectedFileName(image), markerScript(marker, "planted", 2048), 0755);

  const host::OverlayBinary program = host::ensureOverlayBinaryIn(image, dir);
  ASSERT_TRUE(host::startDisplayProgram(program, 47851, ""));
  ASSERT_TRUE(waitForFile(marker));
  EXPECT_EQ(firstLine(marker), "image");
}

// A file put in place of the checked one before the start is not run: the
// start goes through the descriptor the check read.
TEST_F(LauncherTest, FileSwappedInAfterTheCheckIsNeverRun) {
  const fs::path marker = dir / "marker";
  const Bytes image = markerScript(marker, "image", 2048);
  const host::OverlayBinary program = host::ensureOverlayBinaryIn(image, dir);
  ASSERT_FALSE(program.path().empty());
  const fs::path swapped = dir / "swapped";
  writeFile(swapped, markerScript(marker, "swapped", 2048), 0700);
  ASSERT_EQ(rename(swapped.c_str(), program.path().c_str()), 0);

  ASSERT_TRUE(host::startDisplayProgram(program, 47851, ""));
  ASSERT_TRUE(waitForFile(marker));
  EXPECT_EQ(firstLine(marker), "image");
}

TEST_F(LauncherTest, OtherUsersFileIsLeftAloneAndPrivateDirectoryUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const Bytes image = patternImage(4096, 9);
  const fs::path theirs = dir / expectedFileName(image);
  for (const Bytes& content : {patternImage(4096, 10), image}) {
    writeFile(theirs, content, 0755);
    ASSERT_EQ(chown(theirs.c_str(), nobodyUid, nobodyUid), 0);
    const ino_t theirInode = statOf(theirs).st_ino;

    const fs::path privateDir = dir / ("gloamfin_kids_" + std::to_string(geteuid()));
    const std::string path = placedPath(image, dir);
    EXPECT_EQ(path, (privateDir / expectedFileName(image)).string());
    EXPECT_EQ(readFile(path), image);
    const struct stat privateInfo = statOf(privateDir);
    EXPECT_TRUE(S_ISDIR(privateInfo.st_mode));
    EXPECT_EQ(privateInfo.st_mode & 07777, 0700u);
    // Their file keeps its owner, inode and content.
    EXPECT_EQ(statOf(theirs).st_ino, theirInode);
    EXPECT_EQ(statOf(theirs).st_uid, nobodyUid);
    EXPECT_EQ(readFile(theirs), content);

    // The private copy is reused on the next run.
    const ino_t privateInode = statOf(path).st_ino;
    EXPECT_EQ(placedPath(image, dir), path);
    EXPECT_EQ(statOf(path).st_ino, privateInode);
    fs::remove(theirs);
  }
}

// With the name taken by another user, a private directory that is not
// really ours leaves the host without a display rather than unsafe.
TEST_F(LauncherTest, UnusablePrivateDirectoryMeansNoDisplay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const Bytes image = patternImage(4096, 11);
  const fs::path theirs = dir / expectedFileName(image);
  writeFile(theirs, image, 0755);
  ASSERT_EQ(chown(theirs.c_str(), nobodyUid, nobodyUid), 0);
  const fs::path privateDir = dir / ("gloamfin_kids_" + std::to_string(geteuid()));
  const fs::path decoy = dir / "decoy";
  fs::create_directory(decoy);
  ASSERT_EQ(chmod(decoy.c_str(), 0700), 0);

  struct badDirectory {
    const char* what;
    void (*make)(const fs::path& privateDir, const fs::path& decoy);
  };
  const badDirectory cases[] = {
      {"symlink", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
      {"another user's",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         ASSERT_EQ(chmod(at.c_str(), 0700), 0);
         ASSERT_EQ(chown(at.c_str(), nobodyUid, nobodyUid), 0);
       }},
      {"open to others",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         ASSERT_EQ(chmod(at.c_str(), 0755), 0);
       }},
  };
  for (const badDirectory& bad : cases) {
    SCOPED_TRACE(bad.what);
    bad.make(privateDir, decoy);
    EXPECT_EQ(placedPath(image, dir), "");
    EXPECT_TRUE(fs::is_empty(decoy));
    fs::remove_all(privateDir);
  }
}

// Where other users could swap entries, nothing is written or started.
TEST_F(LauncherTest, TemporaryDirectoryOthersCanRewriteIsNotUsed) {
  const Bytes image = patternImage(4096, 12);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_EQ(placedPath(image, dir), "");
  EXPECT_TRUE(entries().empty());
  // A sticky directory such as /tmp keeps each user's entries their own.
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  EXPECT_EQ(placedPath(image, dir), (dir / expectedFileName(image)).string());
}

TEST_F(LauncherTest, MissingTemporaryDirectoryMeansNoDisplay) {
  EXPECT_EQ(placedPath(patternImage(4096, 13), dir / "missing"), "");
}

// Starts the probe with extra descriptors open and a stale hub address in
// the host's environment, and reads what the probe saw: once by its path,
// once placed as the display program and started through its descriptor.
TEST_F(LauncherTest, DisplayGetsHubAddressLastAndOnlyStandardStreams) {
  const host::OverlayBinary placedProbe =
      host::ensureOverlayBinaryIn(readFile(GKA_LAUNCHER_PROBE), dir);
  ASSERT_GE(placedProbe.descriptor(), 0);
  const char* joinAddress = "http://192.168.1.5:47852/";
  for (const bool throughDescriptor : {false, true}) {
    SCOPED_TRACE(throughDescriptor ? "through the placed file's descriptor" : "by path");
    const fs::path report = dir / "probe.txt";
    fs::remove(report);
    std::optional<testsupport::ScopedEnv> probeOut(std::in_place, "GKA_PROBE_OUT", report.string());
    std::optional<testsupport::ScopedEnv> staleHub(std::in_place, "GLOAMFIN_HOST_WS",
                                                   "ws://stale.invalid/ws");
    std::optional<testsupport::ScopedEnv> staleJoin(std::in_place, "GLOAMFIN_JOIN_URL",
                                                    "http://stale.invalid/");

    // Opened without close-on-exec, as a careless library might.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    const bool started = throughDescriptor
                             ? host::startDisplayProgram(placedProbe, 51234, joinAddress)
                             : host::startDisplayProgram(GKA_LAUNCHER_PROBE, 51234, joinAddress);
    close(listener);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    staleHub.reset();
    staleJoin.reset();
    probeOut.reset();
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitForFile(report));

    std::ifstream in(report);
    std::vector<std::string> environment;
    std::vector<std::string> descriptors;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("env ", 0) == 0) environment.push_back(line.substr(4));
      if (line.rfind("fd ", 0) == 0) descriptors.push_back(line.substr(3));
    }
    ASSERT_FALSE(environment.empty());
    EXPECT_EQ(environment.back(), "GLOAMFIN_HOST_WS=ws://127.0.0.1:51234/ws?role=overlay");
    int hubEntries = 0;
    for (const std::string& entry : environment)
      hubEntries += entry.rfind("GLOAMFIN_HOST_WS=", 0) == 0;
    EXPECT_EQ(hubEntries, 1);
    // The phone page's address comes just before, and only this run's.
    ASSERT_GE(environment.size(), 2u);
    EXPECT_EQ(environment[environment.size() - 2], std::string("GLOAMFIN_JOIN_URL=") + joinAddress);
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& entry) {
                              return entry.rfind("GLOAMFIN_JOIN_URL=", 0) == 0;
                            }),
              1);
    // The rest of the host's environment passes through.
    EXPECT_NE(std::find(environment.begin(), environment.end(), "GKA_PROBE_OUT=" + report.string()),
              environment.end());
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  }
}

// The display may outlive the host: it is not left as the host's child, so
// the host keeps nothing (no thread, no zombie) waiting for its end.
TEST_F(LauncherTest, StartedProgramIsNotLeftAsOurChild) {
  const fs::path report = dir / "probe.txt";
  testsupport::ScopedEnv probeOut("GKA_PROBE_OUT", report.string());
  ASSERT_TRUE(host::startDisplayProgram(GKA_LAUNCHER_PROBE, 51234, ""));
  ASSERT_TRUE(waitForFile(report));
  std::ifstream in(report);
  std::string parent;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("parent ", 0) == 0) parent = line.substr(7);
  }
  ASSERT_FALSE(parent.empty());
  EXPECT_NE(parent, std::to_string(getpid()));
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(LauncherTest, MissingProgramDoesNotStart) {
  EXPECT_FALSE(host::startDisplayProgram("", 47851, ""));
  EXPECT_FALSE(host::startDisplayProgram((dir / "absent").string(), 47851, ""));
  // A file that is no program (no executable format) fails to start too.
  writeFile(dir / "data", patternImage(4096, 14), 0700);
  EXPECT_FALSE(host::startDisplayProgram((dir / "data").string(), 47851, ""));
}

// Only an absolute TMPDIR names the temporary directory.
TEST(TempDirectoryTest, FollowsAbsoluteTmpdirOnly) {
  const testsupport::ScopedEnv saved("TMPDIR", testsupport::getEnv("TMPDIR"));
  const struct {
    const char* tmpdir;
    const char* expected;
  } cases[] = {
      {"/var/tmp/gka", "/var/tmp/gka"}, {"relative/dir", "/tmp"}, {"", "/tmp"}, {nullptr, "/tmp"}};
  for (const auto& sample : cases) {
    testsupport::setEnv("TMPDIR",
                        sample.tmpdir ? std::optional<std::string>(sample.tmpdir) : std::nullopt);
    EXPECT_EQ(host::userTempDirectory(), fs::path(sample.expected))
        << (sample.tmpdir ? sample.tmpdir : "unset");
  }
}

// The build carries the freshly built display program (as embedding
// prepared it).
TEST(EmbeddedOverlayTest, HostCarriesTheDisplayProgram) {
  std::string pattern = (fs::temp_directory_path() / "gka_embedded_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::string path;
  {
    const testsupport::ScopedEnv tmpdir("TMPDIR", dir.string());
    path = host::ensureOverlayBinary().path();
  }
  EXPECT_EQ(fs::path(path).parent_path(), dir);
  EXPECT_EQ(readFile(path), readFile(GKA_EMBEDDED_OVERLAY));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
