// One WebSocket connection as the hub sees it: its role, the players it
// joined, and a writer that never blocks the caller.
//
// The connection itself (socket, strand, write queue, write deadline) lives
// in the network layer (ws_session.cpp); the hub and the simulation loop
// only hand it finished frames.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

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
  explicit wsClient(std::string clientRole) : role(std::move(clientRole)) {}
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

  // Remembers a joined id (once), so that the connection's end can remove
  // every player it brought in. Keeps the newest `maxJoinedIDs`: more than
  // the arena holds at once is never needed.
  // Returns whether the id is new to this connection; an older id pushed
  // out to make room is put in `dropped`.
  bool rememberJoined(std::string_view id, std::string& dropped) {
    playerID = std::string(id);
    for (const std::string& known : joinedIDs) {
      if (known == id) return false;
    }
    if (joinedIDs.size() >= maxJoinedIDs) {
      dropped = std::move(joinedIDs.front());
      joinedIDs.pop_front();
    }
    joinedIDs.emplace_back(id);
    return true;
  }

  // After the connection's own leave, its end has nobody to remove.
  // Returns whether the connection had joined it.
  bool forgetJoined(std::string_view id) {
    for (auto known = joinedIDs.begin(); known != joinedIDs.end(); ++known) {
      if (*known == id) {
        joinedIDs.erase(known);
        return true;
      }
    }
    return false;
  }

  static constexpr size_t maxJoinedIDs = 256;

  const std::string role;  // fixed at the upgrade
  // The last non-empty id this connection joined with, and every id it
  // joined. Read and written only by the connection's own reading task.
  std::string playerID;
  std::deque<std::string> joinedIDs;
};

}  // namespace host
