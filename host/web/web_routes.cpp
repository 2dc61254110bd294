#include "host/web/web_routes.h"

#include <cstdio>
#include <boost/json.hpp>
#include <string>

#include "engine/arena_engine.h"
#include "host/hub_server.h"
#include "host/web/web_assets.h"
#include "types/elements.h"
#include "types/json_codec.h"

namespace host {

namespace {

constexpr size_t longestPath = 200;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Paths that could name something outside the table, or the same file by
// another spelling, are refused outright rather than looked up.
bool isPlainPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > longestPath) return false;
  if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
    return false;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '\\' || c == '%') return false;
  }
  return true;
}

// The host part of a Host header: "[::1]:80" gives "[::1]", "pc:80" gives "pc".
std::string_view hostName(std::string_view hostHeader) {
  if (!hostHeader.empty() && hostHeader.front() == '[')
    return hostHeader.substr(0, hostHeader.find(']') + 1);
  return hostHeader.substr(0, hostHeader.find(':'));
}

// Asked for by this machine's own name: a page elsewhere on the network that
// points a name of its own at 127.0.0.1 (DNS rebinding) is not.
bool isLoopbackName(std::string_view hostHeader) {
  std::string_view name = hostName(hostHeader);
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

HttpAnswer fileAnswer(const WebAsset& asset) {
  HttpAnswer answer;
  answer.contentType = WebContentType(asset.path);
  answer.body.assign(reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size());
  return answer;
}

// [{"name":"fire","color":"#ff6b35"},...]: the elements in the game's
// order, in the display's colours.
std::string elementsJson() {
  std::string json = "[";
  for (const types::ElementEntry& entry : types::elementTable) {
    char color[8];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", entry.color.r, entry.color.g,
                  entry.color.b);
    if (json.size() > 1) json += ",";
    json += "{\"name\":\"";
    json += entry.name;
    json += "\",\"color\":\"";
    json += color;
    json += "\"}";
  }
  return json + "]";
}

// {"wsPort":<port>,"species":[...],"elements":[...]}: what the page needs
// to know of this host.
HttpAnswer configAnswer(int wsPort) {
  static const std::string elements = elementsJson();
  std::string json = "{\"wsPort\":" + std::to_string(wsPort) + ",\"species\":";
  json += StarterSpeciesJson();
  json += ",\"elements\":";
  json += elements;
  json += "}";
  return JsonAnswer(std::move(json));
}

}  // namespace

std::string_view WebContentType(std::string_view path) {
  if (endsWith(path, ".html")) return "text/html; charset=utf-8";
  if (endsWith(path, ".css")) return "text/css; charset=utf-8";
  if (endsWith(path, ".js")) return "text/javascript; charset=utf-8";
  if (endsWith(path, ".png")) return "image/png";
  return "application/octet-stream";
}

HttpAnswer WebRoutes::answer(const WebRequest& request) const {
  std::string_view path = TargetPath(request.target);
  if (!isPlainPath(path)) return PlainTextAnswer(400, "bad path");
  if (path == "/") path = "/index.html";
  if (path == "/grown-up") path = "/grown-up.html";

  const WebAsset* asset = FindWebAsset(path);
  const bool isEndpoint = path.starts_with("/api/");
  if (asset == nullptr && !isEndpoint && path != "/config.json")
    return PlainTextAnswer(404, "404 page not found");
  if ((isEndpoint || (asset != nullptr && asset->grownUpOnly)) &&
      (!request.fromLoopback || !isLoopbackName(request.host))) {
    return PlainTextAnswer(403, "the grown-up's page opens only on the computer running the game");
  }
  if (isEndpoint) return grownUpEndpoint(path, request);
  if (request.method != "GET" && request.method != "HEAD")
    return PlainTextAnswer(405, "method not allowed");
  return asset != nullptr ? fileAnswer(*asset) : configAnswer(hub_.wsPort);
}

HttpAnswer WebRoutes::grownUpEndpoint(std::string_view path, const WebRequest& request) const {
  if (path == "/api/state") {
    if (request.method != "GET" && request.method != "HEAD")
      return PlainTextAnswer(405, "method not allowed");
    return JsonAnswer(types::ToJSON(hub_.eng.Snapshot()));
  }
  if (path == "/api/settings" && (request.method == "GET" || request.method == "HEAD"))
    return settingsAnswer();
  if (path != "/api/mode" && path != "/api/remove" && path != "/api/settings")
    return PlainTextAnswer(404, "404 page not found");
  if (request.method != "POST") return PlainTextAnswer(405, "method not allowed");
  // A JSON body cannot come from a plain form or an image on another page,
  // and a page of another origin is refused even when its browser sends it.
  if (!request.contentType.starts_with("application/json"))
    return PlainTextAnswer(415, "expected application/json");
  if (!request.origin.empty() && request.origin != "http://" + std::string(request.host)) {
    return PlainTextAnswer(403, "request from another site");
  }
  if (path == "/api/settings") return changeSettings(request.body);
  if (path == "/api/mode") {
    auto body = types::DecodeModeRequest(request.body);
    if (!body) return PlainTextAnswer(400, "invalid json");
    std::string mode = hub_.eng.SetMode(body->Mode);
    return JsonAnswer("{\"gameMode\":\"" + mode + "\",\"ok\":true}");
  }
  auto body = types::DecodeClientMessage(request.body);
  if (!body || body->PlayerID.empty())
    return PlainTextAnswer(400, "expected {\"playerId\":\"...\"}");
  // What a controller's own "LEAVE_ARENA" for that player does.
  hub_.eng.LeavePlayer(body->PlayerID);
  return JsonAnswer("{\"ok\":true}");
}

// {"onlyThisPcChangesMode":b}: the grown-up's settings.
HttpAnswer WebRoutes::settingsAnswer() const {
  return JsonAnswer(std::string("{\"onlyThisPcChangesMode\":") +
                    (hub_.onlyThisPcChangesMode() ? "true" : "false") + "}");
}

// A body naming some of the settings changes those; unknown keys are skipped.
HttpAnswer WebRoutes::changeSettings(std::string_view body) const {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return PlainTextAnswer(400, "invalid json");
  const boost::json::value* onlyThisPc = value.as_object().if_contains("onlyThisPcChangesMode");
  if (onlyThisPc != nullptr) {
    if (!onlyThisPc->is_bool())
      return PlainTextAnswer(400, "expected {\"onlyThisPcChangesMode\":true or false}");
    hub_.setOnlyThisPcChangesMode(onlyThisPc->as_bool());
  }
  return settingsAnswer();
}

}  // namespace host
