// A WebSocket connection of the hub (controller or display).
//
// Life of a session: upgrade; register with the hub, which queues the first
// snapshot; read messages one after the other and let the hub run them;
// when reading ends (error, close, or a message that does not decode or
// whose handling throws) unregister, remove the joined players (not for
// the display) and close the socket at once. The session lives as long as
// an operation holds it.
//
// Writes are finished frames shared by every connection, sent through one
// writer with one write in flight; Beast's own writes (pongs, close) take
// their turn in the same writer. While a write is in flight, only the
// newest broadcast snapshot is kept. A write that fails or stays unfinished
// for 2 s closes the connection, and the client redials. While a few
// replies are unwritten the connection is not read from.
#pragma once

#include "host/net/net.h"
#include "host/net/peer_connections.h"

namespace host {

class HubServer;

// `slot` is the connection's place among its peer's; kept until it ends.
void StartWebSocketSession(HubServer& hub, tcp::socket&& socket,
                           http::request<http::string_body>&& upgrade,
                           std::shared_ptr<PeerConnections::Slot> slot);

}  // namespace host
