// How many connections one peer address holds open, across both ports. A
// device that opens connections without end would otherwise take every
// descriptor and lock each new phone out. Past the cap, the peer's oldest
// connection that is still waiting for its request (or upgrade) makes way;
// its open WebSockets and the answers it is being sent are never cut.
//
// No Asio here: a connection is known by the address text and a function
// that closes it, so the rules can be tried directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace host {

class PeerConnections : public std::enable_shared_from_this<PeerConnections> {
 public:
  using Clock = std::chrono::steady_clock;
  // Far above what one phone, or the PC's own display and browser, opens.
  static constexpr std::size_t maxPerPeer = 64;
  // Closes a connection from any thread without waiting for it.
  using Closer = std::function<void()>;

  // One open connection's place; the place is given back when the last
  // holder drops it.
  class Slot {
   public:
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    // Waiting: reading a request or an upgrade (or idle between requests).
    // Any other state (answering, an open WebSocket) is never cut.
    void setWaiting(bool waiting);

   private:
    friend class PeerConnections;
    struct entry;
    Slot(std::shared_ptr<PeerConnections> owner, std::string peer, std::shared_ptr<entry> held);

    std::shared_ptr<PeerConnections> owner_;
    std::string peer_;
    std::shared_ptr<entry> entry_;
  };

  struct Admission {
    // Empty when the connection is refused: the peer is at its cap and
    // none of its connections is waiting. The caller then closes it.
    std::shared_ptr<Slot> slot;
    // The connection that makes way, to be called by the caller.
    Closer evicted;
    // Set at most once a minute when the cap acted: the line to log.
    std::optional<std::string> logLine;
  };

  // A new connection from `peer`, which `close` ends; it starts waiting.
  Admission admit(const std::string& peer, Closer close, Clock::time_point now = Clock::now());

  // For checks: the places `peer` holds, and all places.
  std::size_t openFrom(const std::string& peer) const;
  std::size_t openCount() const;

 private:
  void release(const std::string& peer, const std::shared_ptr<Slot::entry>& held);
  void setWaiting(const std::shared_ptr<Slot::entry>& held, bool waiting);

  mutable std::mutex mu_;
  // Each peer's connections, oldest first; no peer without one is kept.
  std::unordered_map<std::string, std::list<std::shared_ptr<Slot::entry>>> byPeer_;
  std::size_t open_ = 0;
  std::optional<Clock::time_point> loggedAt_;
};

}  // namespace host
