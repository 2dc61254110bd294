// JSON forms of the wire records (see records.h for the rules and tables).
//
// Writers produce exactly one compact JSON value and no line feed; callers
// that send a WebSocket message or an HTTP answer use the *Message forms,
// which add the single trailing line feed. Strings escape <, > and & as
// \u003c, \u003e, \u0026, control characters in the usual way (\n, \r,
// \t, \b, \f, others as \u00XX), U+2028 and U+2029 as escapes, and
// replace each byte of invalid UTF-8 by U+FFFD. Reals are written in the
// shortest form that reads back to the same double, without a fraction when
// integral, in exponent form (1e-7, 1.5e-7, 1e+21) only below 1e-6 or from
// 1e21 in magnitude; negative zero is "-0". NaN and infinities have no JSON
// form and never leave the engine; should one slip through it is written as
// 0 so that the message stays readable.
//
// Readers take the first JSON value of the text and ignore what follows;
// that value must be an object, or null, which reads as a fresh, zeroed
// record. Keys match without regard to ASCII letter
// case and the last duplicate wins; unknown keys are ignored, whatever they
// hold; missing keys leave the zero value. Null keeps a text, number or
// flag at its zero value, empties a nested record or list, and stands for
// a zeroed record inside a list. Numbers are read from their text so that
// every written real reads back bit for bit; a real too small to tell from
// zero reads as zero. Broken UTF-8 inside strings is replaced by U+FFFD.
// Errors, for which the reader returns no value and says why in `error`:
// an empty or blank text, malformed JSON (comments, trailing commas, NaN,
// lone surrogate escapes, nesting deeper than 32), a top level that is not
// an object, a value of the wrong JSON type for its field (text for a
// number, a number for a text, an object where a list is expected, list
// elements that are not objects), an integer field given a fraction, an
// exponent or a number beyond 64 bits, and a real beyond the double range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/records.h"

namespace types {

// Low-level compact writer, for answers that are not records (the HTTP
// control answers build their objects with it). Keys and values are
// appended in call order; the writer inserts the commas.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view value);
  void Real(double value);
  void Integer(int64_t value);
  void Bool(bool value);
  void Null();
  // Appends an already encoded JSON value as the next value.
  void Raw(std::string_view json);

  std::string& Buffer() { return out_; }
  std::string Release() { return std::move(out_); }

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  std::string out_;
  // One entry per open container: true until its first element is written.
  std::string firstInContainer_;
  bool afterKey_ = false;
};

// Appends `value` in the shortest round-trip form described above.
void AppendReal(std::string& out, double value);
// Appends `value` as a quoted, escaped JSON string.
void AppendString(std::string& out, std::string_view value);

void AppendJSON(std::string& out, const ClientMessage& msg);
void AppendJSON(std::string& out, const ArenaSnapshot& snap);
void AppendJSON(std::string& out, const PlayerView& player);
void AppendJSON(std::string& out, const BossView& boss);
void AppendJSON(std::string& out, const ProjectileView& proj);
void AppendJSON(std::string& out, const PickupView& pickup);
void AppendJSON(std::string& out, const MoundView& mound);
void AppendJSON(std::string& out, const HouseView& house);
void AppendJSON(std::string& out, const ArenaEvent& event);
void AppendJSON(std::string& out, const DiscoveryBeacon& beacon);
// The HTTP request bodies, for clients and tests of the control endpoints.
void AppendJSON(std::string& out, const ModeRequest& body);
void AppendJSON(std::string& out, const HouseMoveRequest& body);
void AppendJSON(std::string& out, const MoundMoveRequest& body);

// The record alone, no line feed (the beacon datagram uses this form).
template <class Record>
std::string ToJSON(const Record& record) {
  std::string out;
  AppendJSON(out, record);
  return out;
}

// The record followed by one line feed: a WebSocket message or HTTP body.
template <class Record>
std::string ToMessage(const Record& record) {
  std::string out;
  AppendJSON(out, record);
  out.push_back('\n');
  return out;
}

std::optional<ClientMessage> DecodeClientMessage(std::string_view json,
                                                 std::string* error = nullptr);
std::optional<ArenaSnapshot> DecodeArenaSnapshot(std::string_view json,
                                                 std::string* error = nullptr);
std::optional<ModeRequest> DecodeModeRequest(std::string_view json, std::string* error = nullptr);
std::optional<HouseMoveRequest> DecodeHouseMoveRequest(std::string_view json,
                                                       std::string* error = nullptr);
std::optional<MoundMoveRequest> DecodeMoundMoveRequest(std::string_view json,
                                                       std::string* error = nullptr);

}  // namespace types
