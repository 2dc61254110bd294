// One HTTP connection: reads requests one after the other, answers them
// through the hub's router, and hands a "/ws" request with its socket to a
// new WebSocket session.
#pragma once

#include "host/net/net.h"

namespace host {

class HubServer;

void StartHttpSession(HubServer& hub, tcp::socket&& socket);

}  // namespace host
