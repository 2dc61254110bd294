// Which players each WebSocket connection brought in, and what that lets it
// do. A connection drives only the players it joined itself, a handful at
// most, so that one connection cannot fill the arena or steer another
// child; and an id that an open connection from one device holds cannot be
// taken over from another device. The same phone redialling comes from the
// same address, so two of its connections may share one id.
//
// No network types and no engine here: the hub passes the engine's part in,
// and this record decides when it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

// One connection's part, kept in the connection. Changed only through
// JoinRecord, from the connection's own reading task (and its end).
class ConnectionJoins {
 public:
  // More than one phone ever needs, far fewer than the arena holds.
  static constexpr std::size_t maxPlayers = 16;

  ConnectionJoins(std::string peerAddress, bool removesOnClose)
      : peer_(std::move(peerAddress)), removesOnClose_(removesOnClose) {}

  bool holds(std::string_view id) const;
  // The id a message acts on: `named` when given, else the one this
  // connection joined last; empty when the connection does not hold it.
  std::string_view actingId(std::string_view named) const;

  const std::string& peer() const { return peer_; }
  // Whether this connection's end takes its players out (a controller's
  // does; the display's on this machine never does).
  bool removesOnClose() const { return removesOnClose_; }
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  friend class JoinRecord;

  const std::string peer_;
  const bool removesOnClose_;
  std::vector<std::string> ids_;  // at most maxPlayers, each once
  std::string last_;              // the newest join the engine took
};

// The hub's record of every open connection's holds, by id. All open
// connections holding one id share one peer address.
class JoinRecord {
 public:
  // The engine's join; true when it took the id (a new player or a rejoin).
  using EngineJoin = std::function<bool()>;
  // Takes the player `id` out of the engine.
  using EngineLeave = std::function<void(const std::string& id)>;

  // A join of `id` by `connection`: the engine's join runs only when the
  // connection holds `id` already or has room, and no open connection from
  // another peer holds it; the connection remembers it only when the engine
  // took it. A join that does not happen leaves the connection as it was.
  // True when the engine took it.
  bool join(ConnectionJoins& connection, std::string_view id, const EngineJoin& engineJoin);
  // The connection's own leave of `id`: runs `engineLeave` and forgets the
  // id, only when the connection holds it. True when it did.
  bool leave(ConnectionJoins& connection, std::string_view id, const EngineLeave& engineLeave);
  // The connection's end: it forgets every id. `lastHoldEnded` runs for each
  // id that no other open connection whose end removes players still holds,
  // when this connection's end removes players.
  void close(ConnectionJoins& connection, const EngineLeave& lastHoldEnded);

  // Whether `connection` holds `id` now; from any thread.
  bool holds(const ConnectionJoins& connection, std::string_view id) const;
  // For checks: how many ids open connections hold, and by which peer.
  std::size_t heldIds() const;
  std::string holderPeer(std::string_view id) const;

 private:
  struct holders {
    std::string peer;
    int removing = 0;  // holds by connections whose end removes players
    int keeping = 0;   // holds by the others
  };
  struct hashText {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using HolderMap = std::unordered_map<std::string, holders, hashText, std::equal_to<>>;

  // Drops one hold; true when it was the last hold of the removing kind.
  // Caller holds mu_.
  bool releaseLocked(const ConnectionJoins& connection, std::string_view id);

  // Held across the engine calls it decides, so that a join and a close on
  // two connections cannot interleave between the decision and the engine.
  mutable std::mutex mu_;
  HolderMap holders_;
};

}  // namespace host
