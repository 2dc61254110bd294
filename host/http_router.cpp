/*
 * Maps a request target to a hub handler through a fixed table and builds the two kinds of answer,
 * plain text and JSON. The query is cut off before the table is searched, so /mode?x=1 still
 * reaches the handler of /mode. The WebSocket path is not in the table: a caller has to test for
 * it first, or the answer is 404. Query parameters are read separately, straight from the target,
 * with names and values both decoded.
 */
#include "host/http_router.h"

#include <optional>

#include "host/hub_server.h"

namespace host {

namespace {

using Handler = HttpAnswer (HubServer::*)(const HttpRequest&);

struct Route {
  std::string_view path;
  Handler handler;
};

// Exact paths only: a sub-path or a trailing slash is not found.
constexpr Route routes[] = {
    {"/health", &HubServer::handleHealth},
    {"/stats", &HubServer::handleStats},
    {"/mode", &HubServer::handleMode},
    {"/boss/click", &HubServer::handleBossClick},
    {"/house/click", &HubServer::handleHouseClick},
    {"/house/move", &HubServer::handleHouseMove},
    {"/mound/move", &HubServer::handleMoundMove},
};

constexpr std::string_view webSocketPath = "/ws";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query-string decoding: '+' is a space, %XX a byte. A malformed escape
// makes the whole component unusable.
std::optional<std::string> decodeQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 rejects it, while
      // "%41" passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hexDigit(text[i + 1]);
      int low = hexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For %2F this is 2 * 16 + 15 = 47, the byte of '/'.
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

HttpAnswer PlainTextAnswer(int status, std::string_view message) {
  HttpAnswer answer;
  answer.status = status;
  answer.contentType = plainTextContentType;
  answer.body.reserve(message.size() + 1);
  answer.body.append(message);
  answer.body.push_back('\n');
  return answer;
}

HttpAnswer JsonAnswer(std::string json) {
  HttpAnswer answer;
  answer.contentType = jsonContentType;
  answer.body = std::move(json);
  answer.body.push_back('\n');
  return answer;
}

HttpRouter newMux(HubServer& hub) { return HttpRouter(hub); }

bool HttpRouter::isWebSocketPath(std::string_view path) const { return path == webSocketPath; }

HttpAnswer HttpRouter::answer(const HttpRequest& request) const {
  std::string_view path = TargetPath(request.target);
  for (const Route& route : routes) {
    if (route.path == path) return (hub_.*route.handler)(request);
  }
  return PlainTextAnswer(404, "404 page not found");
}

// Without a '?' find gives npos, and substr then takes the whole target.
std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

std::string QueryValue(std::string_view target, std::string_view key) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return "";
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair leaves an empty rest, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = pair.find('=');
    auto name = decodeQueryComponent(pair.substr(0, eq));
    if (!name || *name != key) continue;
    // A key without '=' has an empty value, which the caller cannot tell from an absent key.
    auto value = decodeQueryComponent(eq == std::string_view::npos ? std::string_view()
                                                                   : pair.substr(eq + 1));
    // A value that fails to decode does not end the search: for key a, "?a=%zz&a=1" yields "1".
    if (value) return *value;
  }
  return "";
}

}  // namespace host
