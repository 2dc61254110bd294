/*
 * Turns one web request into a complete answer without touching the network. A request passes a
 * path check, a lookup in the embedded files, a check of who is asking, and a check of its method.
 * Then it gets a file, the page's configuration or one of the grown-up's endpoints. Endpoints that
 * change something also need a JSON body and a matching origin before they act on the hub, its
 * engine or its party. The routes keep no state of their own beyond the hub reference, so the
 * order of the checks decides which error a caller sees.
 */
#include "host/web/web_routes.h"

#include <boost/json.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/arena_engine.h"
#include "host/hub_server.h"
#include "host/join_qr.h"
#include "host/net/origin_check.h"
#include "host/web/web_assets.h"
#include "types/elements.h"
#include "types/json_codec.h"

namespace host {

namespace {

// Counts the leading slash; a path of exactly 200 bytes still passes.
constexpr size_t longestPath = 200;

bool endsWith(std::string_view text, std::string_view end) {
  // The size test must come first: with a text shorter than the ending, the subtraction would wrap
  // around and substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Paths that could name something outside the table, or the same file by
// another spelling, are refused outright rather than looked up.
bool isPlainPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > longestPath) return false;
  // Refuses two dots anywhere, so a file name such as "/a..b.js" could not be served either.
  if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
    return false;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses control bytes, the space, DEL and everything beyond ASCII. With the percent sign
    // refused as well, "/%2e%2e/x" stops here and no later step has to decode anything.
    if (byte <= 0x20 || byte >= 0x7f || c == '\\' || c == '%') return false;
  }
  return true;
}

// Asked by this machine and by one of its own names; the address the
// request came in on counts among them.
bool fromThisMachine(const WebRequest& request) {
  if (!request.fromThisMachine) return false;
  MachineNames machine = ThisMachine();
  // Added to this request's own copy of the names, so the address counts for this one check only.
  if (!request.localAddress.empty()) machine.addresses.emplace_back(request.localAddress);
  return HostNamesThisMachine(request.host, machine);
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
    // Exactly enough for "#", six hex digits and the terminating zero.
    char color[8];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", entry.color.r, entry.color.g,
                  entry.color.b);
    // The text is longer than the opening bracket only once an element has been written, so no
    // comma precedes the first.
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
  // Built on the first call and reused; the language makes this initialization safe when several
  // threads arrive at once.
  static const std::string elements = elementsJson();
  std::string json = "{\"wsPort\":" + std::to_string(wsPort) + ",\"species\":";
  json += StarterSpeciesJson();
  json += ",\"elements\":";
  json += elements;
  json += "}";
  return JsonAnswer(std::move(json));
}

}  // namespace

// Compares endings with case and falls back to plain bytes. A name ending in ".json" does not
// count as ".js", since the whole ending has to match.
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
  // Short names are rewritten before the lookup, so "/grown-up" finds the same asset as
  // "/grown-up.html" and is held to the same grownUpOnly flag.
  if (path == "/") path = "/index.html";
  if (path == "/grown-up") path = "/grown-up.html";

  const WebAsset* asset = FindWebAsset(path);
  const bool isEndpoint = path.starts_with("/api/");
  if (asset == nullptr && !isEndpoint && path != "/config.json")
    return PlainTextAnswer(404, "404 page not found");
  // Covers the whole "/api/" prefix, known or not: another device asking for an endpoint that does
  // not exist gets 403, and only this machine gets the 404.
  if ((isEndpoint || (asset != nullptr && asset->grownUpOnly)) && !fromThisMachine(request)) {
    return PlainTextAnswer(403, "the grown-up's page opens only on the computer running the game");
  }
  // Must come before the method check below, which would turn away the POST requests the actions
  // need.
  if (isEndpoint) return grownUpEndpoint(path, request);
  if (request.method != "GET" && request.method != "HEAD")
    return PlainTextAnswer(405, "method not allowed");
  // Without an asset the path can only be "/config.json" here, as the 404 above took every other
  // one.
  return asset != nullptr ? fileAnswer(*asset) : configAnswer(hub_.wsPort);
}

// Relies on answer() having established that the request comes from this machine; nothing here
// checks it again.
HttpAnswer WebRoutes::grownUpEndpoint(std::string_view path, const WebRequest& request) const {
  if (path == "/api/state" || path == "/api/party") {
    if (request.method != "GET" && request.method != "HEAD")
      return PlainTextAnswer(405, "method not allowed");
    return path == "/api/state" ? JsonAnswer(types::ToJSON(hub_.eng.Snapshot())) : partyAnswer();
  }
  // This path has two uses: reading is answered here, while any other method falls through to the
  // actions, where POST changes the settings.
  if (path == "/api/settings" && (request.method == "GET" || request.method == "HEAD"))
    return settingsAnswer();
  static constexpr std::string_view actions[] = {
      "/api/mode",      "/api/remove", "/api/let-back-in", "/api/lock",
      "/api/end-match", "/api/stop",   "/api/settings"};
  if (std::find(std::begin(actions), std::end(actions), path) == std::end(actions))
    return PlainTextAnswer(404, "404 page not found");
  if (request.method != "POST") return PlainTextAnswer(405, "method not allowed");
  // A JSON body cannot come from a plain form or an image on another page,
  // and a page of another origin is refused even when its browser sends it.
  if (!request.contentType.starts_with("application/json"))
    return PlainTextAnswer(415, "expected application/json");
  if (!request.origin.empty() && request.origin != "http://" + std::string(request.host)) {
    return PlainTextAnswer(403, "request from another site");
  }
  return grownUpAction(path, request.body);
}

namespace {

// The body as one JSON object; nothing for anything else.
std::optional<boost::json::object> bodyObject(std::string_view body) {
  // With an error code given, malformed text is reported through it instead of thrown.
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

// The text at `key`, or nothing when it is missing, not a text or empty.
std::optional<std::string> textAt(const boost::json::object& body, std::string_view key) {
  const boost::json::value* value = body.if_contains(key);
  if (value == nullptr || !value->is_string() || value->as_string().empty()) return std::nullopt;
  return std::string(value->as_string());
}

HttpAnswer okAnswer() { return JsonAnswer("{\"ok\":true}"); }
HttpAnswer badBody(std::string_view expected) {
  return PlainTextAnswer(400, "expected " + std::string(expected));
}

// Takes `value` into `out` when it is an integer in [low, high].
bool integerIn(const boost::json::value& value, int64_t low, int64_t high, int64_t& out) {
  if (!value.is_int64() && !value.is_uint64()) return false;
  // Compared while still unsigned: 18446744073709551615 would turn into -1 in the cast below.
  if (value.is_uint64() && value.as_uint64() > static_cast<uint64_t>(high)) return false;
  // Written even when the range test then fails, so callers may use it only after a true result.
  out = value.is_int64() ? value.as_int64() : static_cast<int64_t>(value.as_uint64());
  return out >= low && out <= high;
}

// Every setting the body names, checked all before any is changed.
HttpAnswer changeSettings(HubServer& hub, const boost::json::object& body) {
  // An empty optional means the body did not name the setting, which differs from false or 0.
  std::optional<bool> surprise, muted, onlyThisPc;
  std::optional<int> seconds, volume;
  for (const auto& [key, value] : body) {
    int64_t number = 0;
    if (key == "surprise") {
      if (!value.is_bool()) return badBody("\"surprise\": true or false");
      surprise = value.as_bool();
    } else if (key == "onlyThisPcChangesMode") {
      if (!value.is_bool()) return badBody("{\"onlyThisPcChangesMode\":true or false}");
      onlyThisPc = value.as_bool();
    } else if (key == "muted") {
      if (!value.is_bool()) return badBody("\"muted\": true or false");
      muted = value.as_bool();
    } else if (key == "matchSeconds") {
      // The range and the step of 30 together leave 60, 90 and 120: 75 fails on its remainder of
      // 15, 150 on the range.
      if (!integerIn(value, 60, 120, number) || number % 30 != 0)
        return badBody("\"matchSeconds\": 60, 90 or 120");
      seconds = static_cast<int>(number);
    } else if (key == "volume") {
      if (!integerIn(value, 0, 100, number)) return badBody("\"volume\": 0 to 100");
      volume = static_cast<int>(number);
    }
  }
  // Reached only when every named value was good: {"volume":50,"muted":1} is answered with 400 and
  // the volume stays as it was.
  if (surprise) hub.eng.SetSurpriseGuardian(*surprise);
  if (seconds) hub.eng.SetMatchSeconds(*seconds);
  if (volume) hub.party.setVolume(*volume);
  if (muted) hub.party.setMuted(*muted);
  if (onlyThisPc) hub.setOnlyThisPcChangesMode(*onlyThisPc);
  return okAnswer();
}

}  // namespace

HttpAnswer WebRoutes::grownUpAction(std::string_view path, std::string_view text) const {
  if (path == "/api/mode") {
    // The mode request has its own decoder, so it is handled before the general parsing below.
    auto body = types::DecodeModeRequest(text);
    if (!body) return PlainTextAnswer(400, "invalid json");
    // The answer carries the mode that SetMode returns, not the text of the request.
    std::string mode = hub_.eng.SetMode(body->Mode);
    return JsonAnswer("{\"gameMode\":\"" + mode + "\",\"ok\":true}");
  }
  // Every remaining action needs a JSON object, even those that read nothing from it; "{}" is
  // enough to end a match or stop.
  std::optional<boost::json::object> body = bodyObject(text);
  if (!body) return PlainTextAnswer(400, "invalid json");
  if (path == "/api/remove" || path == "/api/let-back-in") {
    std::optional<std::string> id = textAt(*body, "playerId");
    if (!id) return badBody("{\"playerId\":\"...\"}");
    if (path == "/api/remove") {
      hub_.removePlayer(*id);
    } else {
      hub_.letBackIn(*id);
    }
    return okAnswer();
  }
  if (path == "/api/lock") {
    const boost::json::value* locked = body->if_contains("locked");
    if (locked == nullptr || !locked->is_bool()) return badBody("{\"locked\":true|false}");
    hub_.setLocked(locked->as_bool());
    return okAnswer();
  }
  if (path == "/api/end-match") {
    const bool ended = hub_.eng.EndMatchNow();
    return JsonAnswer(ended ? "{\"ok\":true}" : "{\"ok\":false}");
  }
  if (path == "/api/stop") {
    hub_.requestStop();
    return okAnswer();
  }
  // Only "/api/settings" is left, because grownUpEndpoint lets through just the paths in its list.
  // A path added there needs its own branch above, or its body would be read as settings.
  return changeSettings(hub_, *body);
}

HttpAnswer WebRoutes::settingsAnswer() const {
  return JsonAnswer(std::string("{\"onlyThisPcChangesMode\":") +
                    (hub_.onlyThisPcChangesMode() ? "true" : "false") + "}");
}

// Gathers the party's state from the engine and the party, one call per value, with the keys in
// alphabetical order. Each Begin needs its matching End before the text is released.
HttpAnswer WebRoutes::partyAnswer() const {
  types::JsonWriter writer;
  writer.BeginObject();
  writer.Key("away");
  writer.BeginArray();
  for (const std::string& id : hub_.eng.AwayPlayerIDs()) writer.String(id);
  writer.EndArray();
  writer.Key("joinAddress");
  writer.String(hub_.party.joinAddress());
  writer.Key("joinQr");
  writer.BeginArray();
  for (const std::string& row : hub_.party.joinQrRows()) writer.String(row);
  writer.EndArray();
  writer.Key("locked");
  writer.Bool(hub_.party.locked());
  writer.Key("matchSeconds");
  writer.Integer(hub_.eng.MatchSeconds());
  writer.Key("muted");
  writer.Bool(hub_.party.muted());
  writer.Key("removed");
  writer.BeginArray();
  for (const auto& [id, name] : hub_.party.removedPlayers()) {
    writer.BeginObject();
    writer.Key("id");
    writer.String(id);
    writer.Key("name");
    writer.String(name);
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("surprise");
  writer.Bool(hub_.eng.SurpriseGuardian());
  writer.Key("volume");
  writer.Integer(hub_.party.volume());
  writer.EndObject();
  return JsonAnswer(writer.Release());
}

}  // namespace host
