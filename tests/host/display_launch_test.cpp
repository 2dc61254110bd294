// The host program writes out and starts its display unless told to run
// headless.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>

#include "host_process.h"
#include "tests/support/scoped_env.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory for the host, and no inherited TMPDIR or
// DISPLAY (the first entry of a name wins, so they would shadow the test's).
class DisplayLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gka_display_launch_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (const char* name : {"TMPDIR", "DISPLAY"})
      saved.push_back(std::make_unique<testsupport::ScopedEnv>(name, std::nullopt));
  }
  void TearDown() override {
    saved.clear();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
      found.push_back(entry.path());
    return found;
  }
  fs::path dir;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> saved;
};

TEST_F(DisplayLaunch, HeadlessWritesNothing) {
  HostProcess host;
  ASSERT_TRUE(host.startServing({}, {"TMPDIR=" + dir.string()}));
  // Well past the moment the launcher would have run.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(files().empty());
}

TEST_F(DisplayLaunch, WithoutHeadlessTheDisplayIsWrittenToTheTemporaryDirectory) {
  HostProcess host;
  host.port = host.reserveTcpPort();
  ASSERT_TRUE(host.start({"-port=" + std::to_string(host.port), "-udp-port=0"},
                         {"TMPDIR=" + dir.string()}));
  ASSERT_TRUE(host.waitAcceptingConnections());
  // The image is written under a hidden temporary name and renamed into
  // place, so wait for the final name rather than for any file.
  const std::regex finalName("gloamfin_kids_overlay_[0-9a-f]{12}");
  auto isFinal = [&](const fs::path& path) {
    return std::regex_match(path.filename().string(), finalName);
  };
  std::vector<fs::path> written;
  for (int attempt = 0; attempt < 500; ++attempt) {
    written = files();
    if (std::any_of(written.begin(), written.end(), isFinal)) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(written.size(), 1u) << "only the display program is left in the directory";
  EXPECT_TRUE(isFinal(written[0])) << written[0];
  struct stat info {};
  ASSERT_EQ(stat(written[0].c_str(), &info), 0);
  EXPECT_GE(info.st_size, 1024);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The processes running a program from `dir`, by their /proc entries.
std::vector<pid_t> processesRunningFrom(const fs::path& dir) {
  std::vector<pid_t> found;
  std::error_code ec;
  const fs::path where = fs::canonical(dir, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.parent_path() == where) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

std::vector<std::string> environmentOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> entries;
  for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
  return entries;
}

// With -port 0 the display is told the port the system picked, not 0.
TEST_F(DisplayLaunch, ThePortActuallyBoundIsHandedToTheDisplay) {
  HostProcess screen;
  if (!screen.start({"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {},
                    "/usr/bin/Xvfb")) {
    GTEST_SKIP() << "needs Xvfb";
  }
  std::string number;
  for (int attempt = 0; attempt < 1000 && number.find('\n') == std::string::npos; ++attempt) {
    if (screen.waitExit(0ms)) GTEST_SKIP() << "Xvfb did not start: " << screen.errorOutput();
    number = screen.standardOutput();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display number";
  number.erase(number.find('\n'));

  HostProcess host;
  ASSERT_TRUE(host.start({"-port", "0", "-udp-port", "0"},
                         {"TMPDIR=" + dir.string(), "DISPLAY=:" + number}));
  ASSERT_TRUE(host.takePortsFromLog()) << host.errorOutput();
  ASSERT_NE(host.port, 0);

  std::vector<pid_t> displays;
  for (int attempt = 0; attempt < 1000 && displays.empty(); ++attempt) {
    displays = processesRunningFrom(dir);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(displays.size(), 1u) << "the display was not started";
  std::vector<std::string> env = environmentOf(displays[0]);
  // The display outlives its host by design; this one ends with the test.
  ::kill(displays[0], SIGKILL);
  const std::string expected =
      "GLOAMFIN_HOST_WS=ws://127.0.0.1:" + std::to_string(host.port) + "/ws?role=overlay";
  EXPECT_NE(std::find(env.begin(), env.end(), expected), env.end()) << expected;
}

}  // namespace
}  // namespace hosttest
