// Anyone may claim the display's role: a crowd of such connections that
// never read must not slow the real display or the tick.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "arena_queries.h"
#include "host_process.h"
#include "net_probes.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

// A display-role connection from `from` that upgrades and then never reads.
class SilentDisplay {
 public:
  SilentDisplay(int port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ResetOnClose(fd_);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      return;
    }
    const std::string upgrade =
        "GET /ws?role=overlay HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    ok_ = ::send(fd_, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(upgrade.size());
  }
  ~SilentDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// The tick sends to the first display from this machine itself; eight
// more displays get every tick from the hand-out thread, any others the
// controllers' rate.
TEST(HostFakeDisplays, BeyondEightMoreDisplaysGetTheControllersRate) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  constexpr int extraCount = 12;
  std::vector<std::unique_ptr<WsProbe>> extra;
  for (int index = 0; index < extraCount; ++index) {
    extra.push_back(std::make_unique<WsProbe>());
    ASSERT_TRUE(extra.back()->connect(host.port, "/ws?role=overlay", 3s, "127.0.0.2"));
  }
  std::vector<int> counts(extraCount);
  std::vector<std::thread> counters;
  for (int index = 0; index < extraCount; ++index) {
    counters.emplace_back(
        [&, index] { counts[index] = extra[index]->countMessagesDuring(1000ms); });
  }
  const int shown = display.countMessagesDuring(1000ms);
  for (auto& counter : counters) counter.join();
  std::sort(counts.begin(), counts.end(), std::greater<>());
  // 62.5 and 20.8 a second; loose bounds for a busy machine.
  EXPECT_GE(shown, 30);
  for (int index = 0; index < 8; ++index) EXPECT_GE(counts[index], 30) << index;
  for (int index = 8; index < extraCount; ++index) {
    EXPECT_GE(counts[index], 8) << index;
    EXPECT_LE(counts[index] * 3, shown * 2 + 6)
        << index << ": " << counts[index] << " of " << shown;
  }
}

TEST(HostFakeDisplays, ACrowdOfSilentDisplaysLeavesTheRealOneAtTheFullRate) {
  constexpr int silentCount = 1000;
  constexpr int playerCount = 256;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < 2 * silentCount + 200) GTEST_SKIP() << "needs more open files";
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  HostProcess host;
  ASSERT_TRUE(host.startServing());
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // The real display comes first, as the one the host starts does.
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));

  // A full arena makes every snapshot large (about 100 KB). A connection
  // brings in at most 16 players, and a display's stay when it closes.
  for (int first = 0; first < playerCount; first += 16) {
    WsProbe joiner;
    ASSERT_TRUE(joiner.connect(host.port, "/ws?role=overlay"));
    for (int index = first; index < first + 16; ++index) {
      joiner.send(R"({"type":"JOIN_ARENA","playerId":"kid)" + std::to_string(index) +
                  R"(","playerName":"Player number )" + std::to_string(index) + R"("})");
    }
    ASSERT_TRUE(PingAnswered(joiner));
  }
  ASSERT_EQ(PlayerIds(Stats(host.port)).size(), static_cast<size_t>(playerCount));

  // Spread over many addresses, as many devices would be, and opened afresh
  // every 2 s, as the host closes those whose writes stall that long.
  std::atomic<bool> measuring{true};
  std::atomic<bool> allOpened{true};
  std::thread crowd([&] {
    std::vector<std::unique_ptr<SilentDisplay>> previous;
    while (measuring) {
      std::vector<std::unique_ptr<SilentDisplay>> current;
      for (int index = 0; index < silentCount && measuring; ++index) {
        const std::string from = "127.0.1." + std::to_string(1 + index % 50);
        current.push_back(std::make_unique<SilentDisplay>(host.port, from));
        if (!current.back()->ok()) allOpened = false;
      }
      previous = std::move(current);
      for (int wait = 0; wait < 20 && measuring; ++wait) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(1s);
  std::vector<int> counts;
  for (int second = 0; second < 3; ++second) counts.push_back(display.countMessagesDuring(1000ms));
  measuring = false;
  crowd.join();
  EXPECT_TRUE(allOpened);
  // 62.5 a second; a wide margin for a busy machine, far above what the
  // display got while the tick itself wrote to every one of them.
  for (size_t second = 0; second < counts.size(); ++second)
    EXPECT_GE(counts[second], 25) << "second " << second;
}

}  // namespace
}  // namespace hosttest
