// The display's snapshot goes out ahead of the controllers' on the same
// tick, with a head start, so that their burst cannot crowd its arrival.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/hub_server.h"
#include "host/net/ws_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// A connection that only notes when each snapshot was handed to it.
class RecordingClient : public host::wsClient {
 public:
  using wsClient::wsClient;
  void send(host::WsFrame, host::Delivery delivery) override {
    if (delivery != host::Delivery::newestOnly) return;  // the first snapshot on registering
    std::lock_guard lock(mu);
    snapshotTimes.push_back(Clock::now());
  }
  void close(std::uint16_t, std::string) override {}

  std::vector<Clock::time_point> times() {
    std::lock_guard lock(mu);
    return snapshotTimes;
  }

 private:
  std::mutex mu;
  std::vector<Clock::time_point> snapshotTimes;
};

TEST(DisplayFirst, ControllersGetTheirSnapshotAHeadStartAfterTheDisplay) {
  host::HubServer hub("display-first", 0);
  // The hand-out job runs where the test can wait for it.
  hub.setFanOutRunner([](std::function<void()> job) { job(); });
  auto display =
      std::make_shared<RecordingClient>(std::string(host::overlayRole), "127.0.0.1", true);
  auto phone = std::make_shared<RecordingClient>(std::string(host::defaultRole), "127.0.0.1", true);
  hub.registerClient(display);
  hub.registerClient(phone);

  for (int tick = 0; tick < 3; ++tick) hub.broadcast(hub.eng.Snapshot(), /*includeAndroid=*/true);

  const std::vector<Clock::time_point> shown = display->times();
  const std::vector<Clock::time_point> sent = phone->times();
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(sent.size(), 3u);
  for (size_t tick = 0; tick < 3; ++tick) {
    EXPECT_GE(sent[tick] - shown[tick], std::chrono::milliseconds(2)) << "tick " << tick;
  }
  hub.unregisterClient(phone);
  hub.unregisterClient(display);
}

}  // namespace
