/*
 * Picks the host's party message out of everything received and turns it into a PartyState. Both
 * public message functions go through one helper that filters by substring, parses and checks the
 * type, so they agree on what counts as such a message. Reading then fills a separate state and
 * hands it over once every field has passed.
 */
#include "overlay/party_state.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <optional>

#include "types/game_words.h"

namespace overlay {
namespace {

namespace json = boost::json;

constexpr int64_t kLoudest = 100;

// The message as a JSON object whose type is PARTY_STATE, or nothing.
std::optional<json::object> partyStateObject(std::string_view message) {
  // Snapshots arrive 62 times a second and are never this message: most
  // are passed over without being parsed.
  if (message.find(types::hostMsg::partyState) == std::string_view::npos) return std::nullopt;
  // With an error code, malformed JSON comes back as a value to test instead of an exception.
  boost::system::error_code ec;
  json::value parsed = json::parse(json::string_view(message.data(), message.size()), ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  json::object& object = parsed.get_object();
  // The substring search can also hit a value under another key, so the parsed type decides.
  const json::value* type = object.if_contains("type");
  if (!type || !type->is_string() || type->get_string() != types::hostMsg::partyState)
    return std::nullopt;
  return std::move(object);
}

}  // namespace

bool PartyState::isAway(std::string_view playerID) const {
  return std::find(away.begin(), away.end(), playerID) != away.end();
}

bool isPartyStateMessage(std::string_view message) { return partyStateObject(message).has_value(); }

bool readPartyState(std::string_view message, PartyState& state) {
  const std::optional<json::object> object = partyStateObject(message);
  if (!object) return false;
  const json::value* away = object->if_contains("away");
  const json::value* locked = object->if_contains("locked");
  const json::value* volume = object->if_contains("volume");
  const json::value* muted = object->if_contains("muted");
  if (!away || !away->is_array() || !locked || !locked->is_bool() || !muted || !muted->is_bool())
    return false;
  // A whole number, however the sender spelled it (60 or 60.0 is fine).
  if (!volume || !volume->is_number()) return false;
  boost::system::error_code ec;
  // The conversion must be exact: 60.0 gives 60, while 60.5 sets the error. Checking the range on
  // 64 bits first keeps the later cast to int from cutting anything off.
  const int64_t level = volume->to_number<int64_t>(ec);
  if (ec || level < 0 || level > kLoudest) return false;

  PartyState fresh;
  fresh.away.reserve(away->get_array().size());
  for (const json::value& id : away->get_array()) {
    // One id of another type rejects the whole message; the ids gathered so far go with `fresh`.
    if (!id.is_string()) return false;
    fresh.away.emplace_back(id.get_string());
  }
  fresh.locked = locked->get_bool();
  fresh.volume = static_cast<int>(level);
  fresh.muted = muted->get_bool();
  state = std::move(fresh);
  return true;
}

}  // namespace overlay
