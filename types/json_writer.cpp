// JSON writer: see json_codec.h.
//
// Everything appends to one caller-owned string; nothing here allocates
// beyond that string's growth, so encoding a snapshot costs one buffer.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "types/json_codec.h"
#include "types/utf8.h"

namespace types {

namespace {

// Room for the shortest scientific form of any double ("1.2345678901234567e-308").
constexpr std::size_t maxRealChars = 32;

// Below 2^53 every integral double is an exact, distinct integer, so its
// shortest round-trip form is its integer digits.
constexpr double exactIntegerLimit = 9007199254740992.0;

// Splits the shortest scientific form "d.ddde±XX" into its digits and its
// decimal exponent (the value is d.ddd × 10^exponent).
struct decimalDigits {
  char digits[20];
  int count = 0;
  int exponent = 0;
};

decimalDigits shortestDigits(double magnitude) {
  char text[maxRealChars];
  auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  decimalDigits out;
  const char* cursor = text;
  for (; cursor < result.ptr && *cursor != 'e'; ++cursor) {
    if (*cursor != '.') out.digits[out.count++] = *cursor;
  }
  // The exponent is "e+XX" or "e-XX"; from_chars does not take a '+'.
  ++cursor;
  bool negative = *cursor == '-';
  ++cursor;
  int exponent = 0;
  std::from_chars(cursor, result.ptr, exponent);
  out.exponent = negative ? -exponent : exponent;
  return out;
}

void appendFixed(std::string& out, const decimalDigits& d) {
  if (d.exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out.append(d.digits, d.count);
    return;
  }
  int integerDigits = d.exponent + 1;
  if (d.count <= integerDigits) {
    out.append(d.digits, d.count);
    out.append(static_cast<std::size_t>(integerDigits - d.count), '0');
    return;
  }
  out.append(d.digits, integerDigits);
  out.push_back('.');
  out.append(d.digits + integerDigits, d.count - integerDigits);
}

void appendExponent(std::string& out, const decimalDigits& d) {
  out.push_back(d.digits[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.digits + 1, d.count - 1);
  }
  out.push_back('e');
  out.push_back(d.exponent < 0 ? '-' : '+');
  char text[8];
  auto result = std::to_chars(text, text + sizeof text, d.exponent < 0 ? -d.exponent : d.exponent);
  out.append(text, result.ptr);
}

void appendInteger(std::string& out, int64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// Byte classes for string escaping: 0 copies as is, 1 needs an escape,
// 2 starts (or continues) a multi-byte sequence that must be checked.
constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> classes{};
  for (int b = 0; b < 0x20; ++b) classes[b] = 1;
  classes['"'] = 1;
  classes['\\'] = 1;
  classes['<'] = 1;
  classes['>'] = 1;
  classes['&'] = 1;
  for (int b = 0x80; b < 0x100; ++b) classes[b] = 2;
  return classes;
}
constexpr std::array<unsigned char, 256> byteClasses = makeByteClasses();

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscapedAscii(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    default: {
      char escape[6] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// Literal pieces of the record forms: each key with its quotes and colon,
// preceded by the comma when it is not the first.
void key(std::string& out, std::string_view quotedKeyAndColon) { out.append(quotedKeyAndColon); }

void flag(std::string& out, bool value) { out.append(value ? "true" : "false"); }

template <class Element>
void appendList(std::string& out, const std::vector<Element>& list) {
  out.push_back('[');
  bool first = true;
  for (const Element& element : list) {
    if (!first) out.push_back(',');
    first = false;
    AppendJSON(out, element);
  }
  out.push_back(']');
}

}  // namespace

void AppendReal(std::string& out, double value) {
  // The engine keeps published reals finite; JSON has no form for the
  // others, so a stray one is written as 0 rather than breaking the message.
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  if (value == 0) {
    // Negative zero keeps its sign so that it reads back bit for bit.
    out.append(std::signbit(value) ? "-0" : "0");
    return;
  }
  double magnitude = std::fabs(value);
  if (magnitude < exactIntegerLimit && value == std::trunc(value)) {
    appendInteger(out, static_cast<int64_t>(value));
    return;
  }
  if (value < 0) out.push_back('-');
  decimalDigits d = shortestDigits(magnitude);
  if (d.exponent < -6 || d.exponent >= 21) {
    appendExponent(out, d);
  } else {
    appendFixed(out, d);
  }
}

void AppendString(std::string& out, std::string_view value) {
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  std::size_t size = value.size();
  std::size_t runStart = 0;
  std::size_t at = 0;
  while (at < size) {
    unsigned char byteClass = byteClasses[bytes[at]];
    if (byteClass == 0) {
      ++at;
      continue;
    }
    if (byteClass == 1) {
      out.append(value.data() + runStart, at - runStart);
      appendEscapedAscii(out, bytes[at]);
      runStart = ++at;
      continue;
    }
    std::size_t length = ValidUtf8SequenceLength(value.substr(at));
    if (length == 0) {
      out.append(value.data() + runStart, at - runStart);
      out.append(utf8ReplacementCharacter);
      runStart = ++at;
      continue;
    }
    // U+2028 and U+2029 are valid JSON but end lines in JavaScript.
    if (length == 3 && bytes[at] == 0xE2 && bytes[at + 1] == 0x80 && (bytes[at + 2] & 0xFE) == 0xA8) {
      out.append(value.data() + runStart, at - runStart);
      out.append(bytes[at + 2] == 0xA8 ? "\\u2028" : "\\u2029");
      at += 3;
      runStart = at;
      continue;
    }
    at += length;
  }
  out.append(value.data() + runStart, size - runStart);
  out.push_back('"');
}

// ---------------------------------------------------------------- JsonWriter

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (firstInContainer_.empty()) return;
  if (firstInContainer_.back()) {
    firstInContainer_.back() = 0;
  } else {
    out_.push_back(',');
  }
}

void JsonWriter::BeginObject() {
  beforeValue();
  out_.push_back('{');
  firstInContainer_.push_back(1);
}

void JsonWriter::EndObject() {
  out_.push_back('}');
  if (!firstInContainer_.empty()) firstInContainer_.pop_back();
}

void JsonWriter::BeginArray() {
  beforeValue();
  out_.push_back('[');
  firstInContainer_.push_back(1);
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  if (!firstInContainer_.empty()) firstInContainer_.pop_back();
}

void JsonWriter::Key(std::string_view name) {
  beforeValue();
  AppendString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
}

void JsonWriter::String(std::string_view value) {
  beforeValue();
  AppendString(out_, value);
}

void JsonWriter::Real(double value) {
  beforeValue();
  AppendReal(out_, value);
}

void JsonWriter::Integer(int64_t value) {
  beforeValue();
  appendInteger(out_, value);
}

void JsonWriter::Bool(bool value) {
  beforeValue();
  flag(out_, value);
}

void JsonWriter::Null() {
  beforeValue();
  out_.append("null");
}

void JsonWriter::Raw(std::string_view json) {
  beforeValue();
  out_.append(json);
}

// ------------------------------------------------------------ record forms

void AppendJSON(std::string& out, const ClientMessage& msg) {
  key(out, "{\"type\":");
  AppendString(out, msg.Type);
  if (!msg.ClientType.empty()) {
    key(out, ",\"clientType\":");
    AppendString(out, msg.ClientType);
  }
  key(out, ",\"playerId\":");
  AppendString(out, msg.PlayerID);
  if (!msg.PlayerName.empty()) {
    key(out, ",\"playerName\":");
    AppendString(out, msg.PlayerName);
  }
  if (!msg.Specie.empty()) {
    key(out, ",\"specie\":");
    AppendString(out, msg.Specie);
  }
  if (!msg.Element.empty()) {
    key(out, ",\"element\":");
    AppendString(out, msg.Element);
  }
  if (msg.DX != 0) {
    key(out, ",\"dx\":");
    AppendReal(out, msg.DX);
  }
  if (msg.DY != 0) {
    key(out, ",\"dy\":");
    AppendReal(out, msg.DY);
  }
  out.push_back('}');
}

void AppendJSON(std::string& out, const PlayerView& player) {
  key(out, "{\"id\":");
  AppendString(out, player.ID);
  key(out, ",\"name\":");
  AppendString(out, player.Name);
  key(out, ",\"specie\":");
  AppendString(out, player.Specie);
  key(out, ",\"element\":");
  AppendString(out, player.Element);
  key(out, ",\"x\":");
  AppendReal(out, player.X);
  key(out, ",\"y\":");
  AppendReal(out, player.Y);
  key(out, ",\"vx\":");
  AppendReal(out, player.VX);
  key(out, ",\"vy\":");
  AppendReal(out, player.VY);
  key(out, ",\"facingX\":");
  AppendReal(out, player.FacingX);
  key(out, ",\"facingY\":");
  AppendReal(out, player.FacingY);
  key(out, ",\"hp\":");
  appendInteger(out, player.HP);
  key(out, ",\"maxHp\":");
  appendInteger(out, player.MaxHP);
  key(out, ",\"hearts\":");
  appendInteger(out, player.Hearts);
  key(out, ",\"maxHearts\":");
  appendInteger(out, player.MaxHearts);
  key(out, ",\"rage\":");
  appendInteger(out, player.Rage);
  key(out, ",\"state\":");
  AppendString(out, player.State);
  key(out, ",\"ultReady\":");
  flag(out, player.UltReady);
  key(out, ",\"shielded\":");
  flag(out, player.Shielded);
  key(out, ",\"slowed\":");
  flag(out, player.Slowed);
  key(out, ",\"burned\":");
  flag(out, player.Burned);
  key(out, ",\"magnetPulled\":");
  flag(out, player.MagnetPulled);
  key(out, ",\"hitFlash\":");
  flag(out, player.HitFlash);
  key(out, ",\"kills\":");
  appendInteger(out, player.Kills);
  key(out, ",\"damageDealt\":");
  appendInteger(out, player.DamageDealt);
  key(out, ",\"colorIndex\":");
  appendInteger(out, player.ColorIndex);
  if (!player.NearMoundKind.empty()) {
    key(out, ",\"nearMoundKind\":");
    AppendString(out, player.NearMoundKind);
  }
  out.push_back('}');
}

void AppendJSON(std::string& out, const BossView& boss) {
  key(out, "{\"id\":");
  AppendString(out, boss.ID);
  key(out, ",\"name\":");
  AppendString(out, boss.Name);
  key(out, ",\"specie\":");
  AppendString(out, boss.Specie);
  key(out, ",\"element\":");
  AppendString(out, boss.Element);
  key(out, ",\"x\":");
  AppendReal(out, boss.X);
  key(out, ",\"y\":");
  AppendReal(out, boss.Y);
  key(out, ",\"z\":");
  AppendReal(out, boss.Z);
  key(out, ",\"facingX\":");
  AppendReal(out, boss.FacingX);
  key(out, ",\"facingY\":");
  AppendReal(out, boss.FacingY);
  key(out, ",\"hp\":");
  appendInteger(out, boss.HP);
  key(out, ",\"maxHp\":");
  appendInteger(out, boss.MaxHP);
  key(out, ",\"scale\":");
  AppendReal(out, boss.Scale);
  key(out, ",\"mushroomSec\":");
  AppendReal(out, boss.MushroomSec);
  key(out, ",\"flowerSec\":");
  AppendReal(out, boss.FlowerSec);
  if (!boss.DiggingItem.empty()) {
    key(out, ",\"diggingItem\":");
    AppendString(out, boss.DiggingItem);
  }
  key(out, ",\"petActive\":");
  flag(out, boss.PetActive);
  if (!boss.PetSpecie.empty()) {
    key(out, ",\"petSpecie\":");
    AppendString(out, boss.PetSpecie);
  }
  if (boss.PetX != 0) {
    key(out, ",\"petX\":");
    AppendReal(out, boss.PetX);
  }
  if (boss.PetY != 0) {
    key(out, ",\"petY\":");
    AppendReal(out, boss.PetY);
  }
  key(out, ",\"hitFlash\":");
  flag(out, boss.HitFlash);
  if (!boss.ActionText.empty()) {
    key(out, ",\"actionText\":");
    AppendString(out, boss.ActionText);
  }
  out.push_back('}');
}

void AppendJSON(std::string& out, const ProjectileView& proj) {
  key(out, "{\"id\":");
  AppendString(out, proj.ID);
  key(out, ",\"ownerId\":");
  AppendString(out, proj.OwnerID);
  key(out, ",\"element\":");
  AppendString(out, proj.Element);
  key(out, ",\"x\":");
  AppendReal(out, proj.X);
  key(out, ",\"y\":");
  AppendReal(out, proj.Y);
  key(out, ",\"vx\":");
  AppendReal(out, proj.VX);
  key(out, ",\"vy\":");
  AppendReal(out, proj.VY);
  key(out, ",\"radius\":");
  AppendReal(out, proj.Radius);
  key(out, ",\"isUltimate\":");
  flag(out, proj.IsUltimate);
  out.push_back('}');
}

void AppendJSON(std::string& out, const PickupView& pickup) {
  key(out, "{\"id\":");
  AppendString(out, pickup.ID);
  key(out, ",\"kind\":");
  AppendString(out, pickup.Kind);
  key(out, ",\"x\":");
  AppendReal(out, pickup.X);
  key(out, ",\"y\":");
  AppendReal(out, pickup.Y);
  out.push_back('}');
}

void AppendJSON(std::string& out, const MoundView& mound) {
  key(out, "{\"id\":");
  AppendString(out, mound.ID);
  key(out, ",\"x\":");
  AppendReal(out, mound.X);
  key(out, ",\"y\":");
  AppendReal(out, mound.Y);
  key(out, ",\"kind\":");
  AppendString(out, mound.Kind);
  key(out, ",\"empty\":");
  flag(out, mound.Empty);
  key(out, ",\"digging\":");
  flag(out, mound.Digging);
  out.push_back('}');
}

void AppendJSON(std::string& out, const HouseView& house) {
  key(out, "{\"x\":");
  AppendReal(out, house.X);
  key(out, ",\"y\":");
  AppendReal(out, house.Y);
  key(out, ",\"sleeping\":");
  flag(out, house.Sleeping);
  key(out, ",\"shaking\":");
  flag(out, house.Shaking);
  out.push_back('}');
}

void AppendJSON(std::string& out, const ArenaEvent& event) {
  key(out, "{\"id\":");
  appendInteger(out, event.ID);
  key(out, ",\"kind\":");
  AppendString(out, event.Kind);
  if (!event.Text.empty()) {
    key(out, ",\"text\":");
    AppendString(out, event.Text);
  }
  if (!event.Element.empty()) {
    key(out, ",\"element\":");
    AppendString(out, event.Element);
  }
  key(out, ",\"x\":");
  AppendReal(out, event.X);
  key(out, ",\"y\":");
  AppendReal(out, event.Y);
  if (event.Value != 0) {
    key(out, ",\"value\":");
    appendInteger(out, event.Value);
  }
  out.push_back('}');
}

void AppendJSON(std::string& out, const ArenaSnapshot& snap) {
  key(out, "{\"type\":");
  AppendString(out, snap.Type);
  key(out, ",\"hostName\":");
  AppendString(out, snap.HostName);
  key(out, ",\"mode\":");
  AppendString(out, snap.Mode);
  key(out, ",\"phase\":");
  AppendString(out, snap.Phase);
  key(out, ",\"timeLeftSec\":");
  appendInteger(out, snap.TimeLeftSec);
  key(out, ",\"countdownSec\":");
  appendInteger(out, snap.CountdownSec);
  if (!snap.WinnerID.empty()) {
    key(out, ",\"winnerId\":");
    AppendString(out, snap.WinnerID);
  }
  if (!snap.WinnerName.empty()) {
    key(out, ",\"winnerName\":");
    AppendString(out, snap.WinnerName);
  }
  if (!snap.WinnerSpecie.empty()) {
    key(out, ",\"winnerSpecie\":");
    AppendString(out, snap.WinnerSpecie);
  }
  key(out, ",\"screenShake\":");
  AppendReal(out, snap.ScreenShake);
  key(out, ",\"magnetActive\":");
  flag(out, snap.MagnetActive);
  if (snap.House) {
    key(out, ",\"house\":");
    AppendJSON(out, *snap.House);
  }
  if (!snap.Mounds.empty()) {
    key(out, ",\"mounds\":");
    appendList(out, snap.Mounds);
  }
  if (snap.Boss) {
    key(out, ",\"boss\":");
    AppendJSON(out, *snap.Boss);
  }
  key(out, ",\"players\":");
  appendList(out, snap.Players);
  key(out, ",\"projectiles\":");
  appendList(out, snap.Projectiles);
  key(out, ",\"pickups\":");
  appendList(out, snap.Pickups);
  if (!snap.RecentEvents.empty()) {
    key(out, ",\"recentEvents\":");
    appendList(out, snap.RecentEvents);
  }
  key(out, ",\"matchNumber\":");
  appendInteger(out, snap.MatchNumber);
  out.push_back('}');
}

void AppendJSON(std::string& out, const DiscoveryBeacon& beacon) {
  key(out, "{\"type\":");
  AppendString(out, beacon.Type);
  key(out, ",\"hostType\":");
  AppendString(out, beacon.HostType);
  key(out, ",\"hostName\":");
  AppendString(out, beacon.HostName);
  key(out, ",\"wsPort\":");
  appendInteger(out, beacon.WSPort);
  key(out, ",\"players\":");
  appendInteger(out, beacon.Players);
  key(out, ",\"phase\":");
  AppendString(out, beacon.Phase);
  out.push_back('}');
}

void AppendJSON(std::string& out, const ModeRequest& body) {
  key(out, "{\"mode\":");
  AppendString(out, body.Mode);
  out.push_back('}');
}

void AppendJSON(std::string& out, const HouseMoveRequest& body) {
  key(out, "{\"x\":");
  AppendReal(out, body.X);
  key(out, ",\"y\":");
  AppendReal(out, body.Y);
  out.push_back('}');
}

void AppendJSON(std::string& out, const MoundMoveRequest& body) {
  key(out, "{\"id\":");
  AppendString(out, body.ID);
  key(out, ",\"x\":");
  AppendReal(out, body.X);
  key(out, ",\"y\":");
  AppendReal(out, body.Y);
  out.push_back('}');
}

}  // namespace types
