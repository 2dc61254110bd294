// A WebSocket connection of the hub (controller or display).
//
// Life of a session: upgrade; register with the hub, which queues the first
// snapshot; read messages one after the other and let the hub run them;
// when reading ends (error, close, or a message that does not decode)
// unregister, remove the joined player (not for the display) and close the
// socket at once. The session lives as long as an operation holds it.
//
// Writes go through a queue on the session's strand with one write in
// flight, each with a 2 s deadline of its own timer (a socket deadline
// would end the reading too). While a write is in flight, only the newest
// broadcast snapshot is kept. After a failed or timed-out write the session
// writes nothing more, but keeps reading and obeying its client.
#pragma once

#include "host/net.h"

namespace host {

class HubServer;

void StartWebSocketSession(HubServer& hub, tcp::socket&& socket, http::request<http::string_body>&& upgrade);

}  // namespace host
