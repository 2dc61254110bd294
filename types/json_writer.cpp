// JSON writer: see json_codec.h.
//
// Everything is written straight into the caller's string through a raw
// cursor: each piece first makes sure of room for its longest form, so a
// snapshot costs one buffer and no per-field allocation or bounds check
// beyond that.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "types/json_codec.h"
#include "types/utf8.h"

namespace types {

namespace {

// Room for the shortest scientific form of any double
// ("-1.2345678901234567e-308") and for its plain layout (at most a sign,
// 21 integer digits or "0." and six zeros, 17 digits and a point).
constexpr std::size_t maxRealChars = 48;
constexpr std::size_t maxIntegerChars = 20;  // "-9223372036854775808"
constexpr std::size_t maxFlagChars = 5;      // "false"
// An escaped byte takes at most six characters (\u00XX); three-byte
// sequences become at most six (\u2028), one invalid byte three (U+FFFD).
constexpr std::size_t maxCharsPerTextByte = 6;

// Below 2^53 every integral double is an exact, distinct integer, so its
// shortest round-trip form is its integer digits.
constexpr double exactIntegerLimit = 9007199254740992.0;

// A write cursor into the tail of a string. The string is grown ahead of
// the cursor and cut back to what was written when the sink closes.
class sink {
 public:
  sink(std::string& out, std::size_t expected) : out_(out) {
    std::size_t start = out_.size();
    out_.resize(start + expected);
    cursor_ = out_.data() + start;
    end_ = out_.data() + out_.size();
  }
  ~sink() { out_.resize(static_cast<std::size_t>(cursor_ - out_.data())); }
  sink(const sink&) = delete;
  sink& operator=(const sink&) = delete;

  // Returns the cursor with at least `size` writable bytes after it.
  [[gnu::always_inline]] char* room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - cursor_) < size) grow(size);
    return cursor_;
  }
  [[gnu::always_inline]] void advance(char* to) { cursor_ = to; }

 private:
  [[gnu::noinline]] void grow(std::size_t size) {
    std::size_t written = static_cast<std::size_t>(cursor_ - out_.data());
    out_.resize(std::max(out_.size() * 2, written + size));
    cursor_ = out_.data() + written;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* cursor_;
  char* end_;
};

// Lays out the shortest scientific form "[-]d[.ddd]e±XX" that to_chars
// gives either as a plain decimal or with the exponent trimmed ("1e-7",
// "1.5e+21"); returns the end of the text in `out`.
char* layOutReal(const char* sci, const char* sciEnd, char* out) {
  if (*sci == '-') {
    *out++ = '-';
    ++sci;
  }
  // The exponent part is 'e', a sign and two or three digits.
  const char* e = sciEnd[-4] == 'e' ? sciEnd - 4 : sciEnd - 5;
  int exponent = 0;
  for (const char* digit = e + 2; digit < sciEnd; ++digit) exponent = exponent * 10 + (*digit - '0');
  if (e[1] == '-') exponent = -exponent;

  if (exponent < -6 || exponent >= 21) {
    std::size_t mantissa = static_cast<std::size_t>(e - sci);
    std::memcpy(out, sci, mantissa);
    out += mantissa;
    *out++ = 'e';
    *out++ = e[1];
    const char* digits = e + 2;
    while (*digits == '0') ++digits;
    std::size_t exponentDigits = static_cast<std::size_t>(sciEnd - digits);
    std::memcpy(out, digits, exponentDigits);
    return out + exponentDigits;
  }

  // The significant digits: the first, then those after the point.
  const char* rest = sci[1] == '.' ? sci + 2 : sci + 1;
  int restCount = static_cast<int>(e - rest);
  if (exponent < 0) {
    std::memcpy(out, "0.000000", 2 + (-exponent - 1));
    out += 2 + (-exponent - 1);
    *out++ = sci[0];
    std::memcpy(out, rest, restCount);
    return out + restCount;
  }
  *out++ = sci[0];
  if (restCount <= exponent) {
    std::memcpy(out, rest, restCount);
    out += restCount;
    std::memset(out, '0', exponent - restCount);
    return out + (exponent - restCount);
  }
  std::memcpy(out, rest, exponent);
  out += exponent;
  *out++ = '.';
  std::memcpy(out, rest + exponent, restCount - exponent);
  return out + (restCount - exponent);
}

// Writes at most maxRealChars.
char* writeReal(char* out, double value) {
  // The engine keeps published reals finite; JSON has no form for the
  // others, so a stray one is written as 0 rather than breaking the message.
  if (!std::isfinite(value)) {
    *out = '0';
    return out + 1;
  }
  if (value == 0) {
    // Negative zero keeps its sign so that it reads back bit for bit.
    if (std::signbit(value)) *out++ = '-';
    *out = '0';
    return out + 1;
  }
  if (std::fabs(value) < exactIntegerLimit) {
    auto integral = static_cast<int64_t>(value);
    if (static_cast<double>(integral) == value) return std::to_chars(out, out + maxIntegerChars, integral).ptr;
  }
  char sci[maxRealChars];
  char* sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  return layOutReal(sci, sciEnd, out);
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

char* writeEscapedAscii(char* out, unsigned char byte) {
  char named = 0;
  switch (byte) {
    case '"': named = '"'; break;
    case '\\': named = '\\'; break;
    case '\n': named = 'n'; break;
    case '\r': named = 'r'; break;
    case '\t': named = 't'; break;
    case '\b': named = 'b'; break;
    case '\f': named = 'f'; break;
    default: break;
  }
  if (named) {
    out[0] = '\\';
    out[1] = named;
    return out + 2;
  }
  const char escape[6] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
  std::memcpy(out, escape, sizeof escape);
  return out + sizeof escape;
}

// Writes at most maxCharsPerTextByte * value.size() + 2.
char* writeString(char* out, std::string_view value) {
  *out++ = '"';
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  std::size_t size = value.size();
  std::size_t runStart = 0;
  std::size_t at = 0;
  auto flushRun = [&] {
    std::memcpy(out, value.data() + runStart, at - runStart);
    out += at - runStart;
  };
  while (at < size) {
    unsigned char byteClass = byteClasses[bytes[at]];
    if (byteClass == 0) {
      ++at;
      continue;
    }
    if (byteClass == 1) {
      flushRun();
      out = writeEscapedAscii(out, bytes[at]);
      runStart = ++at;
      continue;
    }
    std::size_t length = ValidUtf8SequenceLength(value.substr(at));
    if (length == 0) {
      flushRun();
      std::memcpy(out, utf8ReplacementCharacter.data(), utf8ReplacementCharacter.size());
      out += utf8ReplacementCharacter.size();
      runStart = ++at;
      continue;
    }
    // U+2028 and U+2029 are valid JSON but end lines in JavaScript.
    if (length == 3 && bytes[at] == 0xE2 && bytes[at + 1] == 0x80 && (bytes[at + 2] & 0xFE) == 0xA8) {
      flushRun();
      std::memcpy(out, bytes[at + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      out += 6;
      at += 3;
      runStart = at;
      continue;
    }
    at += length;
  }
  flushRun();
  *out++ = '"';
  return out;
}

std::size_t maxStringChars(std::string_view value) { return maxCharsPerTextByte * value.size() + 2; }

// Room for a value of a table row; nested records and lists make room for
// themselves as they go.
template <class F, class Value>
[[gnu::always_inline]] inline std::size_t maxValueChars([[maybe_unused]] const Value& value) {
  if constexpr (F::kind == wire::Kind::text) return maxStringChars(value);
  if constexpr (F::kind == wire::Kind::real) return maxRealChars;
  if constexpr (F::kind == wire::Kind::integer) return maxIntegerChars;
  if constexpr (F::kind == wire::Kind::flag) return maxFlagChars;
  return 0;
}

template <class... Fields>
constexpr std::size_t fieldCount(wire::FieldList<Fields...>) {
  return sizeof...(Fields);
}

template <std::size_t N>
char* writeLiteral(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}

[[gnu::always_inline]] inline void put(sink& s, char ch) {
  char* out = s.room(1);
  *out = ch;
  s.advance(out + 1);
}

template <class Record>
void write(sink& s, const Record& record);

template <class Element>
void writeList(sink& s, const std::vector<Element>& list) {
  put(s, '[');
  bool first = true;
  for (const Element& element : list) {
    if (!first) put(s, ',');
    first = false;
    write(s, element);
  }
  put(s, ']');
}

// Writes the key and value of one row of a record's table, unless its
// omission rule leaves it out.
template <class F, bool first, class Record>
[[gnu::always_inline]] inline void writeField(sink& s, const Record& record) {
  const auto& value = record.*F::member;
  if constexpr (F::omit == wire::Omit::whenEmpty) {
    if (value.empty()) return;
  } else if constexpr (F::omit == wire::Omit::whenZero) {
    if (value == 0) return;
  } else if constexpr (F::omit == wire::Omit::whenAbsent) {
    if (!value) return;
  }
  constexpr std::size_t prefixSize = F::prefix.size();
  char* out = s.room(prefixSize + maxValueChars<F>(value));
  std::memcpy(out, F::prefix.data(), prefixSize);
  if constexpr (first) out[0] = '{';
  out += prefixSize;
  if constexpr (F::kind == wire::Kind::text) {
    s.advance(writeString(out, value));
  } else if constexpr (F::kind == wire::Kind::real) {
    s.advance(writeReal(out, value));
  } else if constexpr (F::kind == wire::Kind::integer) {
    s.advance(std::to_chars(out, out + maxIntegerChars, value).ptr);
  } else if constexpr (F::kind == wire::Kind::flag) {
    s.advance(value ? writeLiteral(out, "true") : writeLiteral(out, "false"));
  } else if constexpr (F::kind == wire::Kind::record) {
    s.advance(out);
    write(s, *value);
  } else {
    s.advance(out);
    writeList(s, value);
  }
}

template <class Record, class... Fields, std::size_t... index>
void writeFields(sink& s, const Record& record, wire::FieldList<Fields...>, std::index_sequence<index...>) {
  (writeField<Fields, index == 0>(s, record), ...);
}

template <class First, class... Rest>
constexpr bool firstAlwaysWritten(wire::FieldList<First, Rest...>) {
  return First::omit == wire::Omit::never;
}

// A record as one object, its fields in table order.
template <class Record>
void write(sink& s, const Record& record) {
  using Fields = typename wire::Form<Record>::Fields;
  // The first key writes the opening brace, so it must always be there.
  static_assert(firstAlwaysWritten(Fields{}), "a record's first field must always be written");
  writeFields(s, record, Fields{}, std::make_index_sequence<fieldCount(Fields{})>{});
  put(s, '}');
}

// A generous guess at a snapshot's encoded size, so that the buffer is
// sized once instead of doubling its way up through a dozen copies.
std::size_t expectedSize(const ArenaSnapshot& snap) {
  return 512 + 512 * snap.Players.size() + 192 * snap.Projectiles.size() + 96 * snap.Pickups.size() +
         128 * snap.Mounds.size() + 128 * snap.RecentEvents.size() + (snap.Boss ? 512 : 0);
}

// Records other than the snapshot are small; their first guess rarely
// needs to grow.
template <class Record>
std::size_t expectedSize(const Record&) {
  return 512;
}

}  // namespace

void AppendReal(std::string& out, double value) {
  sink s(out, maxRealChars);
  s.advance(writeReal(s.room(maxRealChars), value));
}

void AppendString(std::string& out, std::string_view value) {
  sink s(out, maxStringChars(value));
  s.advance(writeString(s.room(maxStringChars(value)), value));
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
  char text[maxIntegerChars];
  out_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void JsonWriter::Bool(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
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
  sink s(out, expectedSize(msg));
  write(s, msg);
}

void AppendJSON(std::string& out, const ArenaSnapshot& snap) {
  sink s(out, expectedSize(snap));
  write(s, snap);
}

void AppendJSON(std::string& out, const PlayerView& player) {
  sink s(out, expectedSize(player));
  write(s, player);
}

void AppendJSON(std::string& out, const BossView& boss) {
  sink s(out, expectedSize(boss));
  write(s, boss);
}

void AppendJSON(std::string& out, const ProjectileView& proj) {
  sink s(out, expectedSize(proj));
  write(s, proj);
}

void AppendJSON(std::string& out, const PickupView& pickup) {
  sink s(out, expectedSize(pickup));
  write(s, pickup);
}

void AppendJSON(std::string& out, const MoundView& mound) {
  sink s(out, expectedSize(mound));
  write(s, mound);
}

void AppendJSON(std::string& out, const HouseView& house) {
  sink s(out, expectedSize(house));
  write(s, house);
}

void AppendJSON(std::string& out, const ArenaEvent& event) {
  sink s(out, expectedSize(event));
  write(s, event);
}

void AppendJSON(std::string& out, const DiscoveryBeacon& beacon) {
  sink s(out, expectedSize(beacon));
  write(s, beacon);
}

void AppendJSON(std::string& out, const ModeRequest& body) {
  sink s(out, expectedSize(body));
  write(s, body);
}

void AppendJSON(std::string& out, const HouseMoveRequest& body) {
  sink s(out, expectedSize(body));
  write(s, body);
}

void AppendJSON(std::string& out, const MoundMoveRequest& body) {
  sink s(out, expectedSize(body));
  write(s, body);
}

}  // namespace types
