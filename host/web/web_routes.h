// The answers of the web port, as plain records: the controller page and
// its files for anyone on the network, and the grown-up's page with its
// endpoints only for the PC itself. No network types here; the web server
// (web_server.cpp) reads the request and writes the answer.
//
// Only embedded files are ever served: a path is looked up whole in the
// table of web_assets.h, and a path with "..", a backslash, a percent
// escape or a doubled slash is refused before any lookup.
#pragma once

#include <string_view>

#include "host/http_router.h"

namespace host {

class HubServer;

struct WebRequest {
  std::string_view method;
  std::string_view target;  // path and query, as on the request line
  std::string_view body;
  std::string_view host;          // the Host header
  std::string_view origin;        // the Origin header, empty when absent
  std::string_view contentType;   // the Content-Type header
  std::string_view localAddress;  // the address the request came in on
  bool fromThisMachine = false;   // the peer is this machine
};

class WebRoutes {
 public:
  // The page connects to the hub's WebSocket port.
  explicit WebRoutes(HubServer& hub) : hub_(hub) {}

  // Thread-safe: reads the embedded table and asks the hub.
  HttpAnswer answer(const WebRequest& request) const;

 private:
  HttpAnswer grownUpEndpoint(std::string_view path, const WebRequest& request) const;
  // The grown-up's controls, each with its JSON body read.
  HttpAnswer grownUpAction(std::string_view path, std::string_view body) const;
  HttpAnswer partyAnswer() const;
  // {"onlyThisPcChangesMode":b}: what GET /api/settings answers.
  HttpAnswer settingsAnswer() const;

  HubServer& hub_;
};

// The content type of an embedded file, from its name's ending.
std::string_view WebContentType(std::string_view path);

}  // namespace host
