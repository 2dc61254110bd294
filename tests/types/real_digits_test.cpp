// The writer takes the digits of reals from its own shortest-digit routine;
// every real it writes must stay byte for byte what laying out the standard
// library's shortest form gives. Tens of millions of reals: random bit
// patterns and arena-like values, and the places where a faster algorithm
// goes wrong first (subnormals, powers of two and ten, the steps at 2^53,
// the edges of the plain form at 1e-6 and 1e21, short decimals).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "types/json_codec.h"

namespace types {
namespace {

// The form the writer must give, built independently from to_chars's
// shortest scientific form "[-]d[.ddd]e±XX": plain while the decimal
// exponent is in [-6, 21), else the scientific form with the exponent's
// leading zeros dropped.
std::size_t referenceText(double value, char* out) {
  if (!std::isfinite(value)) {
    out[0] = '0';
    return 1;
  }
  if (value == 0) {
    std::size_t size = 0;
    if (std::signbit(value)) out[size++] = '-';
    out[size++] = '0';
    return size;
  }
  char sci[64];
  const char* sciEnd =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* e =
      static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(sciEnd - sci)));
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, sciEnd, exponent);
  std::size_t size = 0;
  const auto put = [&](const char* from, const char* to) {
    std::memcpy(out + size, from, static_cast<std::size_t>(to - from));
    size += static_cast<std::size_t>(to - from);
  };
  const char* digitsStart = sci;
  if (*digitsStart == '-') out[size++] = *digitsStart++;
  if (exponent < -6 || exponent >= 21) {
    put(digitsStart, e);
    out[size++] = 'e';
    out[size++] = exponent < 0 ? '-' : '+';
    return size +
           static_cast<std::size_t>(
               std::to_chars(out + size, out + size + 8, std::abs(exponent)).ptr - (out + size));
  }
  char digits[24];
  int count = 0;
  for (const char* p = digitsStart; p < e; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  const int point = exponent + 1;  // digits before the point
  if (point <= 0) {
    put("0.", "0." + 2);
    for (int zero = 0; zero < -point; ++zero) out[size++] = '0';
    put(digits, digits + count);
  } else if (count <= point) {
    put(digits, digits + count);
    for (int zero = count; zero < point; ++zero) out[size++] = '0';
  } else {
    put(digits, digits + point);
    out[size++] = '.';
    put(digits + point, digits + count);
  }
  return size;
}

// Compares the writer with the reference for each value fed to it and keeps
// the first few differences for the report.
class comparer {
 public:
  void check(double value) {
    ++checked_;
    written_.clear();
    AppendReal(written_, value);
    char expected[64];
    const std::size_t size = referenceText(value, expected);
    if (written_.size() == size && std::memcmp(written_.data(), expected, size) == 0) return;
    if (++differing_ <= 10) {
      char line[200];
      std::snprintf(line, sizeof line, "  %016llx: wrote %s, expected %.*s\n",
                    static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)),
                    written_.c_str(), static_cast<int>(size), expected);
      examples_ += line;
    }
  }
  void checkBothSigns(double value) {
    check(value);
    check(-value);
  }
  // The value and `count` neighbours on each side, one step of the last
  // binary digit apart, with both signs.
  void checkAround(double value, int count) {
    checkBothSigns(value);
    double up = value, down = value;
    for (int step = 0; step < count; ++step) {
      up = std::nextafter(up, std::numeric_limits<double>::infinity());
      down = std::nextafter(down, 0.0);
      checkBothSigns(up);
      checkBothSigns(down);
    }
  }

  uint64_t checked() const { return checked_; }
  uint64_t differing() const { return differing_; }
  const std::string& examples() const { return examples_; }

 private:
  std::string written_;
  uint64_t checked_ = 0;
  uint64_t differing_ = 0;
  std::string examples_;
};

double fromText(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// In three parts, so that a CI machine's two cores can share them.
TEST(RealDigits, EdgeRealsAreWrittenAsLayingOutToCharsGives) {
  comparer c;
  // Edges named one by one.
  c.checkBothSigns(0.0);
  c.checkBothSigns(std::numeric_limits<double>::denorm_min());
  c.checkBothSigns(std::numeric_limits<double>::min());
  c.checkBothSigns(std::numeric_limits<double>::max());
  c.check(std::numeric_limits<double>::infinity());
  c.check(std::numeric_limits<double>::quiet_NaN());
  // Every power of two, normal and subnormal, with its neighbours: the
  // narrower rounding interval below a power of two is a case of its own.
  for (int exponent = -1074; exponent <= 1023; ++exponent)
    c.checkAround(std::ldexp(1.0, exponent), 4);
  // Every power of ten with its neighbours.
  for (int exponent = -323; exponent <= 308; ++exponent) {
    c.checkAround(fromText("1e" + std::to_string(exponent)), 64);
  }
  // Where integers stop being exact (2^53) and where integer types end.
  for (int exponent : {52, 53, 54, 63, 64}) c.checkAround(std::ldexp(1.0, exponent), 100000);
  // The edges between the plain and the exponent form, and the smallest
  // subnormals and the largest ones next to the normal range.
  for (double edge : {1e21, 1e20, 1e-6, 1e-7, 1e-5}) c.checkAround(edge, 100000);
  for (uint64_t bits = 1; bits < 100000; ++bits) c.checkBothSigns(std::bit_cast<double>(bits));
  c.checkAround(std::numeric_limits<double>::min(), 100000);

  EXPECT_GT(c.checked(), 4000000u);
  EXPECT_EQ(c.differing(), 0u) << "of " << c.checked() << " reals, for example:\n" << c.examples();
}

TEST(RealDigits, RandomBitPatternsAreWrittenAsLayingOutToCharsGives) {
  comparer c;
  std::mt19937_64 random(15);
  // Any bit pattern, so every exponent comes up.
  for (int round = 0; round < 8000000; ++round) c.check(std::bit_cast<double>(random()));
  // Subnormals at random.
  for (int round = 0; round < 1000000; ++round) {
    c.check(std::bit_cast<double>(random() & 0x800FFFFFFFFFFFFFu));
  }
  EXPECT_EQ(c.differing(), 0u) << "of " << c.checked() << " reals, for example:\n" << c.examples();
}

TEST(RealDigits, ArenaValuesAndShortDecimalsAreWrittenAsLayingOutToCharsGives) {
  comparer c;
  std::mt19937_64 random(16);
  // Arena-like values: positions, speeds, directions, seconds.
  std::uniform_real_distribution<double> arena(-2000, 2000), unit(-1, 1);
  for (int round = 0; round < 2000000; ++round) {
    c.check(arena(random));
    c.check(unit(random));
    c.check(static_cast<double>(random() % 100000) / 60);
  }
  // Short decimals, which read back as doubles whose shortest digits end
  // well before seventeen: the cases where trailing zeros must go.
  std::uniform_int_distribution<int> digitCount(1, 17), exponents(-330, 310);
  char text[64];
  for (int round = 0; round < 1000000; ++round) {
    const int digits = digitCount(random);
    uint64_t mantissa = random() % 100000000000000000u;
    for (int drop = 17; drop > digits; --drop) mantissa /= 10;
    const int length = std::snprintf(text, sizeof text, "%llue%d",
                                     static_cast<unsigned long long>(mantissa), exponents(random));
    double value = 0;
    std::from_chars(text, text + length, value);
    c.checkBothSigns(value);
  }

  EXPECT_EQ(c.differing(), 0u) << "of " << c.checked() << " reals, for example:\n" << c.examples();
}

// Integers share the digit writer: every length, both signs, the ends of
// the range.
TEST(RealDigits, IntegersAreWrittenAsToCharsGives) {
  std::vector<int64_t> values = {0, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  for (int64_t power = 1; power <= std::numeric_limits<int64_t>::max() / 10; power *= 10) {
    for (int64_t value : {power - 1, power, power + 1, 10 * power - 1})
      values.insert(values.end(), {value, -value});
  }
  std::mt19937_64 random(17);
  for (int round = 0; round < 100000; ++round) {
    values.push_back(static_cast<int64_t>(random()) >> (random() % 64));
  }
  for (int64_t value : values) {
    JsonWriter writer;
    writer.Integer(value);
    char expected[24];
    const char* end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    ASSERT_EQ(writer.Buffer(),
              std::string_view(expected, static_cast<std::size_t>(end - expected)));
  }
}

}  // namespace
}  // namespace types
