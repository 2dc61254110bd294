// TestHubServer: a small real WebSocket server standing in for the host in
// the display's tests. It accepts any number of connections on loopback,
// sends each one the greeting messages right after the handshake, then
// records every message the display sends. Like a real host, which sends
// every tick, it is never silent for long: it pings every 500 ms unless
// told to stay silent. Beast lives in the .cpp only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace overlay::testing {

class TestHubServer {
 public:
  // Port 0 picks a free port.
  explicit TestHubServer(std::vector<std::string> greeting = {}, uint16_t port = 0,
                         bool silent = false);
  ~TestHubServer();
  TestHubServer(const TestHubServer&) = delete;
  TestHubServer& operator=(const TestHubServer&) = delete;

  uint16_t Port() const;
  // ws://127.0.0.1:<port>/ws?role=overlay
  std::string URL() const;

  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout);
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout);
  size_t Connections() const;
  std::vector<std::string> Messages() const;
  // Request target of each connection's handshake, in order.
  std::vector<std::string> Targets() const;

 private:
  struct state;
  std::unique_ptr<state> impl;
};

// A loopback port that nothing listens on right now.
uint16_t UnusedPort();

}  // namespace overlay::testing
