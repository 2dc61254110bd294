// One WebSocket connection as the hub sees it: its role, the players it
// joined, and a writer that never blocks the caller.
//
// The connection itself (socket, strand, write queue, write deadline) lives
// in the network layer (ws_session.cpp); the hub and the simulation loop
// only hand it finished frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/join_record.h"
#include "host/net/ws_frame.h"

namespace host {

// The role of the display program; every other role text is a controller.
inline constexpr std::string_view overlayRole = "overlay";
// The role of a connection whose request names none.
inline constexpr std::string_view defaultRole = "android_controller";

enum class Delivery {
  // Sent in order, never dropped while the connection is open. A reply:
  // a connection with a few of these unwritten is not read from until
  // they are written.
  always,
  // A snapshot of the whole arena: one still waiting behind a write in
  // progress is replaced by the newer one, since it supersedes it anyway.
  newestOnly,
};

class wsClient {
 public:
  // `peerAddress` is the address the connection comes from, as text;
  // `loopback` tells whether that is this machine's loopback address.
  wsClient(std::string clientRole, std::string peerAddress, bool loopback)
      : role(std::move(clientRole)),
        fromLoopback(loopback),
        // Only the display on this machine keeps the players it joined
        // when it goes: any connection can call itself a display, and one
        // from the network would otherwise fill the arena for good.
        joins(std::move(peerAddress), !isOverlay() || !loopback) {}
  virtual ~wsClient() = default;
  wsClient(const wsClient&) = delete;
  wsClient& operator=(const wsClient&) = delete;

  bool isOverlay() const { return role == overlayRole; }

  // Queues one frame (a JSON message plus line feed, framed by
  // MakeTextFrame) on the connection's own writer and returns at once;
  // callable from any thread. A write that fails or stays unfinished for
  // 2 s closes the connection.
  virtual void send(WsFrame frame, Delivery delivery) = 0;

  // Ends the connection with a close frame carrying `code` and `reason`,
  // after what is already queued, and returns at once; callable from any
  // thread. The connection ends when the client answers with its own close
  // frame, or when the socket fails; nothing is sent after the close frame.
  virtual void close(std::uint16_t code, std::string reason) = 0;

  const std::string role;  // fixed at the upgrade
  const bool fromLoopback;
  // The players this connection joined; see JoinRecord.
  ConnectionJoins joins;
};

}  // namespace host
