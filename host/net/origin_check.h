// Which requests a web page may make: a browser names the page's origin in
// the "Origin" header, and only a page served under the host's own name (any
// port, so the controller page of the web port counts) may drive the game.
// That name must be one of this machine's: a page elsewhere that points a
// name of its own at this machine (DNS rebinding) sends that name as both
// Origin and Host. Requests without the header (phone apps, tools, scripts)
// are not browser pages acting on a visitor's behalf and are always let
// through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// What this machine is called on the network.
struct MachineNames {
  std::string hostName;                // the system's name for it; may be empty
  std::vector<std::string> addresses;  // its IPv4 addresses, dotted quads
};

// This machine's names as the system tells them now.
MachineNames ThisMachine();

// True when the request's `host` header names this machine: an IPv4
// literal of one of its addresses or of loopback (127.0.0.0/8), "[::1]",
// "localhost", or its host name with or without ".local"; any port, names
// compared case-insensitively.
bool HostNamesThisMachine(std::string_view host, const MachineNames& machine);

// The one rule of both ports for a request that carries an Origin header
// (one without it is served): the origin names the same host as `host`,
// and `host` names this machine.
bool OriginAllowed(std::string_view origin, std::string_view host, const MachineNames& machine);

// That rule for every Origin header of one request: `origins` holds header
// fields (each with `value()`); an empty range is a request without one.
template <class OriginFields>
bool OriginsAllowed(const OriginFields& origins, std::string_view host) {
  if (origins.begin() == origins.end()) return true;
  const MachineNames machine = ThisMachine();
  for (const auto& origin : origins) {
    if (!OriginAllowed(origin.value(), host, machine)) return false;
  }
  return true;
}

// The host name of an authority ("name:port", "[v6]:port", "name"),
// without the port; brackets of an IPv6 address are kept.
std::string_view AuthorityHostName(std::string_view authority);

// True when `origin` (e.g. "http://192.168.1.20:8080") names the same host
// as the request's `host` header ("192.168.1.20:47851"), whatever the ports;
// names compare case-insensitively. "null" and unreadable origins name no
// host and are refused, as is any origin when `host` is empty.
bool SameHostOrigin(std::string_view origin, std::string_view host);

}  // namespace host
