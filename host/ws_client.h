// One WebSocket connection as the hub sees it: its role, the player it
// joined, and a writer that never blocks the caller.
//
// The connection itself (socket, strand, write queue, write deadline) lives
// in the network layer (ws_session.cpp); the hub and the simulation loop
// only hand it encoded messages.
#pragma once

#include <memory>
#include <string>

namespace host {

// The role of the display program; every other role text is a controller.
inline constexpr std::string_view overlayRole = "overlay";
// The role of a connection whose request names none.
inline constexpr std::string_view defaultRole = "android_controller";

enum class Delivery {
  // Sent in order, never dropped while the connection can still be written.
  always,
  // A snapshot of the whole arena: one still waiting behind a write in
  // progress is replaced by the newer one, since it supersedes it anyway.
  newestOnly,
};

class wsClient {
 public:
  explicit wsClient(std::string clientRole) : role(std::move(clientRole)) {}
  virtual ~wsClient() = default;
  wsClient(const wsClient&) = delete;
  wsClient& operator=(const wsClient&) = delete;

  bool isOverlay() const { return role == overlayRole; }

  // Queues one message (JSON plus line feed) on the connection's own writer
  // and returns at once; callable from any thread. Each write has a 2 s
  // deadline; after a failed or timed-out write the connection gets no
  // further writes, although its messages are still read.
  virtual void sendJSON(std::shared_ptr<const std::string> message, Delivery delivery) = 0;

  const std::string role;  // fixed at the upgrade
  // The last non-empty id this connection joined with. Read and written
  // only by the connection's own reading task.
  std::string playerID;
};

}  // namespace host
