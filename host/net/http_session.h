// One HTTP connection: reads requests one after the other, answers them
// through the hub's router, and hands a "/ws" request with its socket to a
// new WebSocket session.
#pragma once

#include "host/net/net.h"
#include "host/net/peer_connections.h"

namespace host {

class HubServer;

// The connection counts against its peer's cap in `peers` (and is dropped
// at once when that refuses it).
void StartHttpSession(HubServer& hub, tcp::socket&& socket, PeerConnections& peers);

}  // namespace host
