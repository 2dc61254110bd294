// The vocabulary of the wire tables in records.h.
//
// Each record's JSON form is written down once, as one table of its fields
// in wire order: the key, the member it travels in, its kind and when it is
// left out. The writer and the reader both walk that table, so a field added
// to a record's table is written and read alike, and a field missing from it
// is neither.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace types::wire {

// How a field's value travels.
enum class Kind {
  text,     // JSON string (UTF-8), member std::string
  real,     // JSON number, member double
  integer,  // JSON number without fraction or exponent, member int64_t
  flag,     // true or false, member bool
  record,   // nested object, member std::optional<Record>
  list,     // array of objects, member std::vector<Record>
};
inline constexpr Kind text = Kind::text;
inline constexpr Kind real = Kind::real;
inline constexpr Kind integer = Kind::integer;
inline constexpr Kind flag = Kind::flag;
inline constexpr Kind record = Kind::record;
inline constexpr Kind list = Kind::list;

// When a field is left out of the written form. Readers accept every key
// whatever the rule, and a missing key leaves the zero value.
enum class Omit {
  never,       // "always": written whatever its value; empty lists as []
  whenEmpty,   // "omit-empty": empty texts and lists are left out
  whenZero,    // "omit-zero": numbers equal to 0 are left out
  whenAbsent,  // "omit-absent": a nested record that is not there
};
inline constexpr Omit always = Omit::never;
inline constexpr Omit omitEmpty = Omit::whenEmpty;
inline constexpr Omit omitZero = Omit::whenZero;
inline constexpr Omit omitAbsent = Omit::whenAbsent;

// A key as a template argument.
template <std::size_t N>
struct Key {
  char chars[N];
  constexpr Key(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

template <class Member>
inline constexpr bool isOptional = false;
template <class Record>
inline constexpr bool isOptional<std::optional<Record>> = true;
template <class Member>
inline constexpr bool isVector = false;
template <class Record>
inline constexpr bool isVector<std::vector<Record>> = true;

// Whether a member of type Member can travel as `kind` under `omit`.
template <class Member>
constexpr bool fits(Kind kind, Omit omit) {
  switch (kind) {
    case Kind::text:
      return std::is_same_v<Member, std::string> &&
             (omit == Omit::never || omit == Omit::whenEmpty);
    case Kind::real:
      return std::is_same_v<Member, double> && (omit == Omit::never || omit == Omit::whenZero);
    case Kind::integer:
      return std::is_same_v<Member, int64_t> && (omit == Omit::never || omit == Omit::whenZero);
    case Kind::flag:
      return std::is_same_v<Member, bool> && omit == Omit::never;
    case Kind::record:
      return isOptional<Member> && omit == Omit::whenAbsent;
    case Kind::list:
      return isVector<Member> && (omit == Omit::never || omit == Omit::whenEmpty);
  }
  return false;
}

template <class Pointer>
struct memberOf;
template <class Record, class Member>
struct memberOf<Member Record::*> {
  using type = Member;
};

// One row of a record's table.
template <Key K, auto Member, Kind FieldKind, Omit Rule = Omit::never>
struct Field {
  using member_type = typename memberOf<decltype(Member)>::type;
  static_assert(fits<member_type>(FieldKind, Rule),
                "the field's kind or omission rule does not fit its member");

  static constexpr std::string_view key = K.view();
  static constexpr auto member = Member;
  static constexpr Kind kind = FieldKind;
  static constexpr Omit omit = Rule;

  // What the writer puts before the value: `,"key":`. The first field of a
  // record writes `{` in place of the comma.
  static constexpr std::array<char, key.size() + 4> prefix = [] {
    std::array<char, key.size() + 4> chars{};
    chars[0] = ',';
    chars[1] = '"';
    std::copy(key.begin(), key.end(), chars.begin() + 2);
    chars[key.size() + 2] = '"';
    chars[key.size() + 3] = ':';
    return chars;
  }();
};

// A record's table: its fields in wire order.
template <class... Fields>
struct FieldList {};

// Each record specialises this with `using Fields = FieldList<...>;`.
template <class Record>
struct Form;

}  // namespace types::wire
