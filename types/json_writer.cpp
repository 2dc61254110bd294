// JSON writer: see json_codec.h.
//
// Everything is written straight into the caller's string through a raw
// cursor: each piece first makes sure of room for its longest form, so a
// snapshot costs one buffer and no per-field allocation or bounds check
// beyond that.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "types/json_codec.h"
#include "types/utf8.h"

namespace types {

namespace {

// Room for a real: its text is at most 24 characters (the shortest
// scientific form of any double, "-1.2345678901234567e-308", or its plain
// layout: a sign, 21 integer digits or "0." and five zeros, 17 digits and a
// point), and laying it out may write up to 42 bytes (see layOutReal).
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

// Pairs of decimal digits, "00" to "99", for writing two digits a step.
constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> digitPairs = makeDigitPairs();

constexpr std::array<uint64_t, 20> makePowersOfTen() {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}
constexpr std::array<uint64_t, 20> powersOfTen = makePowersOfTen();

int decimalDigitCount(uint64_t n) {
  // 1233 / 4096 is just above log10(2): a first guess from the bit length,
  // off by at most one, which the table settles. Zero has one digit, as
  // one has.
  n |= 1;
  const int guess = ((64 - std::countl_zero(n)) * 1233) >> 12;
  return guess - (n < powersOfTen[static_cast<std::size_t>(guess)]) + 1;
}

void writePair(char* out, uint32_t n) { std::memcpy(out, &digitPairs[2 * n], 2); }

// Exactly eight digits, leading zeros included; the two halves are
// independent, which keeps the divisions from queueing one behind another.
void writeEightDigits(char* out, uint32_t n) {
  const uint32_t high = n / 10000, low = n % 10000;
  writePair(out, high / 100);
  writePair(out + 2, high % 100);
  writePair(out + 4, low / 100);
  writePair(out + 6, low % 100);
}

// Writes the digits of `n` so that they end at `end`.
[[gnu::always_inline]] inline void writeDigitsBackwards(char* end, uint64_t n) {
  while (n >= 100000000) {
    end -= 8;
    writeEightDigits(end, static_cast<uint32_t>(n % 100000000));
    n /= 100000000;
  }
  auto rest = static_cast<uint32_t>(n);
  while (rest >= 100) {
    end -= 2;
    writePair(end, rest % 100);
    rest /= 100;
  }
  if (rest >= 10) {
    writePair(end - 2, rest);
  } else {
    end[-1] = static_cast<char>('0' + rest);
  }
}

// Writes an unsigned integer; at most 20 characters.
char* writeUnsigned(char* out, uint64_t n) {
  char* end = out + decimalDigitCount(n);
  writeDigitsBackwards(end, n);
  return end;
}

char* writeInteger(char* out, int64_t value) {
  if (value < 0) {
    *out++ = '-';
    return writeUnsigned(out, 0 - static_cast<uint64_t>(value));
  }
  return writeUnsigned(out, static_cast<uint64_t>(value));
}

// Lays out the shortest round-trip digits of a real, `significand` times
// ten to `exponent` with no trailing zeros, the way Go's encoder does: as a
// plain decimal while the decimal exponent is in [-6, 21), otherwise as
// "d[.ddd]e±X" with no leading zeros in the exponent ("1e-7", "1.5e+21").
// The digits are written straight to where they end up, never copied in
// blocks: reading back fresh two-byte stores as a block stalls the CPU
// longer than the whole layout takes. Writes at most 42 characters.
char* layOutReal(char* out, uint64_t significand, int exponent) {
  const int count = decimalDigitCount(significand);
  const int point = exponent + count;  // digits before the decimal point
  if (point < -5 || point > 21) {
    // "d.ddd": the digits one place on, then the first pulled back over
    // the place for the point.
    writeDigitsBackwards(out + count + 1, significand);
    out[0] = out[1];
    char* end = out + 1;
    if (count > 1) {
      out[1] = '.';
      end = out + count + 1;
    }
    const int scientific = point - 1;
    *end++ = 'e';
    *end++ = scientific < 0 ? '-' : '+';
    return writeUnsigned(end, static_cast<uint64_t>(scientific < 0 ? -scientific : scientific));
  }
  if (point <= 0) {
    // "0.000ddd": up to five zeros after the point before the digits.
    std::memcpy(out, "0.00000", 7);
    char* end = out + 2 - point + count;
    writeDigitsBackwards(end, significand);
    return end;
  }
  if (exponent >= 0) {
    // An integer: its digits and then zeros up to the point (at most 20;
    // the fixed-size fill stays within the room and is cut at the end).
    writeDigitsBackwards(out + count, significand);
    std::memset(out + count, '0', 24);
    return out + point;
  }
  // "ddd.ddd": the digits one place on, then the integer part pulled back.
  writeDigitsBackwards(out + count + 1, significand);
  for (int at = 0; at < point; ++at) out[at] = out[at + 1];
  out[point] = '.';
  return out + count + 1;
}

// Writes at most maxRealChars.
char* writeReal(char* out, double value) {
  // The engine keeps published reals finite; JSON has no form for the
  // others, so a stray one is written as 0 rather than breaking the message.
  if (!std::isfinite(value)) {
    *out = '0';
    return out + 1;
  }
  if (std::signbit(value)) {
    // Negative zero keeps its sign too, so that it reads back bit for bit.
    *out++ = '-';
    value = -value;
  }
  if (value == 0) {
    *out = '0';
    return out + 1;
  }
  if (value < exactIntegerLimit) {
    auto integral = static_cast<uint64_t>(value);
    if (static_cast<double>(integral) == value) return writeUnsigned(out, integral);
  }
  // Dragonbox gives the shortest digits that read back as the same double,
  // the closest of them to the exact value (ties to even), as to_chars does,
  // at about a third of its cost.
  const auto decimal = fmt::detail::dragonbox::to_decimal(value);
  return layOutReal(out, decimal.significand, decimal.exponent);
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
    case '"':
      named = '"';
      break;
    case '\\':
      named = '\\';
      break;
    case '\n':
      named = 'n';
      break;
    case '\r':
      named = 'r';
      break;
    case '\t':
      named = 't';
      break;
    case '\b':
      named = 'b';
      break;
    case '\f':
      named = 'f';
      break;
    default:
      break;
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

// Non-zero when any of eight bytes is not copied as is: a control
// character, one of the five escaped characters, or a byte of a multi-byte
// sequence.
uint64_t careBits(const unsigned char* bytes) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  // A byte is zero exactly where the word equals `ch`.
  const auto hasByte = [&](unsigned char ch) {
    const uint64_t x = word ^ (ones * ch);
    return (x - ones) & ~x & highs;
  };
  const uint64_t below0x20 = (word - ones * 0x20) & ~word & highs;
  return (word & highs) | below0x20 | hasByte('"') | hasByte('\\') | hasByte('<') | hasByte('>') |
         hasByte('&');
}

// Whether every byte is copied as is, as in nearly every id, name and kind;
// without a branch a byte, eight at a time where it can.
bool isPlain(const unsigned char* bytes, std::size_t size) {
  uint64_t care = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) care |= careBits(bytes + at);
  for (; at < size; ++at) care |= byteClasses[bytes[at]];
  return care == 0;
}

// memcpy for the short texts that make most of a message, without the
// call: two overlapping copies of a fixed size cover any length in range.
[[gnu::always_inline]] inline void copyText(char* out, const char* from, std::size_t size) {
  if (size >= 8 && size <= 16) {
    std::memcpy(out, from, 8);
    std::memcpy(out + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(out, from, 4);
    std::memcpy(out + size - 4, from + size - 4, 4);
  } else if (size < 4) {
    for (std::size_t at = 0; at < size; ++at) out[at] = from[at];
  } else {
    std::memcpy(out, from, size);
  }
}

// Writes at most maxCharsPerTextByte * value.size() + 2.
char* writeString(char* out, std::string_view value) {
  *out++ = '"';
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  std::size_t size = value.size();
  if (isPlain(bytes, size)) {
    copyText(out, value.data(), size);
    out[size] = '"';
    return out + size + 1;
  }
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
    if (length == 3 && bytes[at] == 0xE2 && bytes[at + 1] == 0x80 &&
        (bytes[at + 2] & 0xFE) == 0xA8) {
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

std::size_t maxStringChars(std::string_view value) {
  return maxCharsPerTextByte * value.size() + 2;
}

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
    s.advance(writeInteger(out, value));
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
void writeFields(sink& s, const Record& record, wire::FieldList<Fields...>,
                 std::index_sequence<index...>) {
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
  return 512 + 512 * snap.Players.size() + 192 * snap.Projectiles.size() +
         96 * snap.Pickups.size() + 128 * snap.Mounds.size() + 128 * snap.RecentEvents.size() +
         (snap.Boss ? 512 : 0);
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

void JsonWriter::open(char bracket) {
  beforeValue();
  out_.push_back(bracket);
  firstInContainer_.push_back(1);
}

void JsonWriter::close(char bracket) {
  out_.push_back(bracket);
  if (!firstInContainer_.empty()) firstInContainer_.pop_back();
}

void JsonWriter::BeginObject() { open('{'); }
void JsonWriter::EndObject() { close('}'); }
void JsonWriter::BeginArray() { open('['); }
void JsonWriter::EndArray() { close(']'); }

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
  out_.append(text, writeInteger(text, value));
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
