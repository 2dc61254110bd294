// The host's TCP server: HTTP control requests and WebSocket upgrades on
// one port, all IPv4 addresses, with no read, write or idle time limits.
#pragma once

#include <string>

namespace host {

class HubServer;
class IoRuntime;

// Listens on 0.0.0.0:`port` and serves until the process ends. Returns
// false with `error` set only when listening fails (a taken port).
bool ServeHTTP(HubServer& hub, IoRuntime& runtime, int port, std::string& error);

}  // namespace host
