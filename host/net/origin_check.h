// Which requests a web page may make: a browser names the page's origin in
// the "Origin" header, and only a page served under the host's own name (any
// port, so the controller page of the web port counts) may drive the game.
// Requests without the header (phone apps, tools, scripts) are not browser
// pages acting on a visitor's behalf and are always let through.
#pragma once

#include <string_view>

namespace host {

// The host name of an authority ("name:port", "[v6]:port", "name"),
// without the port; brackets of an IPv6 address are kept.
std::string_view AuthorityHostName(std::string_view authority);

// True when `origin` (e.g. "http://192.168.1.20:8080") names the same host
// as the request's `host` header ("192.168.1.20:47851"), whatever the ports;
// names compare case-insensitively. "null" and unreadable origins name no
// host and are refused, as is any origin when `host` is empty.
bool SameHostOrigin(std::string_view origin, std::string_view host);

// True when a request's `host` header names this machine: "localhost", a
// loopback address, or the address the request came in on (`localAddress`
// as text, "192.168.1.20" or "fe80::1"), with any port. A name of another
// site pointed at this machine (DNS rebinding) is not.
bool HostNamesThisMachine(std::string_view host, std::string_view localAddress);

}  // namespace host
