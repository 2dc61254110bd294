// The web port: serves the controller page that children open on their
// phones, and the grown-up's page for the PC itself (web_routes.h). A port
// of its own, so the game's port keeps exactly its own paths and answers.
//
// Every connection is bounded as on the game's port (request_limits.h).
#pragma once

namespace host {

class HubServer;
class IoRuntime;
class StopSignal;

// Listens on 0.0.0.0:`port` (0: a port the system picks) and serves on
// `runtime` from then on; returns at once with the port listened on. A port
// that cannot be listened on logs one line and returns 0: the game goes on
// without the page. Takes no new connection once `stop` is raised.
int StartWebServer(HubServer& hub, IoRuntime& runtime, int port, StopSignal& stop);

}  // namespace host
