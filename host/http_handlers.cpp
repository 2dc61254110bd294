// The HTTP control endpoints of the hub. Each checks the method, then the
// body where it reads one, and only then calls the engine.
#include "host/hub_server.h"
#include "types/game_words.h"
#include "types/json_codec.h"

namespace host {

namespace {

HttpAnswer methodNotAllowed() { return PlainTextAnswer(405, "method not allowed"); }
HttpAnswer invalidJson() { return PlainTextAnswer(400, "invalid json"); }

// {"ok":<ok>}
HttpAnswer okAnswer(bool ok) {
  types::JsonWriter writer;
  writer.BeginObject();
  writer.Key("ok");
  writer.Bool(ok);
  writer.EndObject();
  return JsonAnswer(writer.Release());
}

// {"gameMode":<mode>,"ok":true}; keys in byte order like every control answer.
HttpAnswer modeAnswer(std::string_view mode) {
  types::JsonWriter writer;
  writer.BeginObject();
  writer.Key("gameMode");
  writer.String(mode);
  writer.Key("ok");
  writer.Bool(true);
  writer.EndObject();
  return JsonAnswer(writer.Release());
}

}  // namespace

HttpAnswer HubServer::handleHealth(const HttpRequest&) {
  types::ArenaSnapshot snap = eng.Snapshot();
  types::JsonWriter writer;
  writer.BeginObject();
  writer.Key("gameMode");
  writer.String(snap.Mode);
  writer.Key("hostName");
  writer.String(hostName);
  writer.Key("hostType");
  writer.String(types::discovery::hostType);
  writer.Key("mode");
  writer.String("kids-arena-host");
  writer.Key("ok");
  writer.Bool(true);
  writer.Key("phase");
  writer.String(snap.Phase);
  // The controllers know this host by its Windows build; the value is part
  // of the identity they check, whatever this build runs on.
  writer.Key("platform");
  writer.String("windows");
  writer.Key("players");
  writer.Integer(static_cast<int64_t>(snap.Players.size()));
  writer.EndObject();
  return JsonAnswer(writer.Release());
}

HttpAnswer HubServer::handleStats(const HttpRequest&) {
  return JsonAnswer(types::ToJSON(eng.Snapshot()));
}

HttpAnswer HubServer::handleMode(const HttpRequest& request) {
  if (request.method == "GET") return modeAnswer(eng.GetMode());
  if (request.method != "POST") return methodNotAllowed();
  if (onlyThisPcChangesMode() && !request.fromLoopback)
    return PlainTextAnswer(403, "only this PC changes the mode");
  auto body = types::DecodeModeRequest(request.body);
  if (!body) return invalidJson();
  return modeAnswer(eng.SetMode(body->Mode));
}

HttpAnswer HubServer::handleBossClick(const HttpRequest& request) {
  if (request.method != "POST") return methodNotAllowed();
  return okAnswer(eng.TriggerBossClick());
}

HttpAnswer HubServer::handleHouseClick(const HttpRequest& request) {
  if (request.method != "POST") return methodNotAllowed();
  return okAnswer(eng.TriggerHouseClick());
}

HttpAnswer HubServer::handleHouseMove(const HttpRequest& request) {
  if (request.method != "POST") return methodNotAllowed();
  auto body = types::DecodeHouseMoveRequest(request.body);
  if (!body) return invalidJson();
  eng.MoveHouse(body->X, body->Y);
  return okAnswer(true);
}

HttpAnswer HubServer::handleMoundMove(const HttpRequest& request) {
  if (request.method != "POST") return methodNotAllowed();
  auto body = types::DecodeMoundMoveRequest(request.body);
  if (!body) return invalidJson();
  eng.MoveMound(body->ID, body->X, body->Y);
  return okAnswer(true);
}

}  // namespace host
