// The HTTP side of the host as plain records: a request as read off the
// wire and the answer to write back, and the router that maps exact paths
// to the hub's handlers. No network types here, so the handlers build fast
// and can be read without the WebSocket machinery.
#pragma once

#include <string>
#include <string_view>

namespace host {

class HubServer;

struct HttpRequest {
  std::string_view method;
  std::string_view target;  // path and query, as on the request line
  std::string_view body;
  bool fromLoopback = false;  // the peer is this machine's loopback address
};

struct HttpAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
};

inline constexpr std::string_view jsonContentType = "application/json";
inline constexpr std::string_view plainTextContentType = "text/plain; charset=utf-8";

// Plain-text answer: the message and a line feed.
HttpAnswer PlainTextAnswer(int status, std::string_view message);
// JSON answer: `json` and a line feed.
HttpAnswer JsonAnswer(std::string json);

class HttpRouter {
 public:
  explicit HttpRouter(HubServer& hub) : hub_(hub) {}
  // True for the WebSocket endpoint, which the network layer upgrades.
  bool isWebSocketPath(std::string_view path) const;
  // Answers a request for any other path: its handler, or 404.
  HttpAnswer answer(const HttpRequest& request) const;

 private:
  HubServer& hub_;
};

// The host's request router over the paths /health, /stats, /mode,
// /boss/click, /house/click, /house/move, /mound/move and /ws.
HttpRouter newMux(HubServer& hub);

// The path part of a request target (before any '?').
std::string_view TargetPath(std::string_view target);
// The first value of query parameter `key`, percent-decoded; empty when absent.
std::string QueryValue(std::string_view target, std::string_view key);

}  // namespace host
