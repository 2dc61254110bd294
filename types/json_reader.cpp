// JSON reader: see json_codec.h.
//
// The records are filled straight from the parser's event stream, so a
// later duplicate key simply overwrites an earlier one and no document tree
// is built. Numbers are converted from their text with std::from_chars:
// Boost.JSON's own conversion is not always the nearest double, and the
// writer's shortest forms must read back bit for bit.
#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <vector>

#include "types/json_codec.h"
#include "types/utf8.h"

namespace types {

namespace {

// What a key of the record being read refers to.
enum class slotKind { skip, text, real, integer, flag, record, list };

struct slot;
using fieldLookup = slot (*)(void* record, std::string_view key);

struct slot {
  slotKind kind = slotKind::skip;
  std::string_view name;  // the field's key, for error texts
  void* target = nullptr;
  // Nested record or list: `open` starts a fresh record (for a list, a new
  // last element) and returns it; `reset` empties the field on null.
  void* (*open)(void* target) = nullptr;
  void (*reset)(void* target) = nullptr;
  fieldLookup lookup = nullptr;
};

template <class Record>
slot lookupFields(void* record, std::string_view key);

bool sameKey(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  // Senders nearly always use the keys exactly as written.
  if (key == name) return true;
  for (std::size_t at = 0; at < key.size(); ++at) {
    char a = key[at], b = name[at];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

template <class Member>
void* openOptional(void* target) {
  return &static_cast<Member*>(target)->emplace();
}
template <class Member>
void resetOptional(void* target) {
  static_cast<Member*>(target)->reset();
}
template <class Member>
void* openListElement(void* target) {
  return &static_cast<Member*>(target)->emplace_back();
}
template <class Member>
void clearList(void* target) {
  static_cast<Member*>(target)->clear();
}

constexpr slotKind slotKindOf(wire::Kind kind) {
  switch (kind) {
    case wire::Kind::text:
      return slotKind::text;
    case wire::Kind::real:
      return slotKind::real;
    case wire::Kind::integer:
      return slotKind::integer;
    case wire::Kind::flag:
      return slotKind::flag;
    case wire::Kind::record:
      return slotKind::record;
    case wire::Kind::list:
      return slotKind::list;
  }
  return slotKind::skip;
}

// Where the value of one row of a record's table goes.
template <class F, class Record>
slot slotOf(Record& record) {
  using Member = typename F::member_type;
  Member* target = &(record.*F::member);
  if constexpr (F::kind == wire::Kind::record) {
    return slot{slotKind::record,
                F::key,
                target,
                &openOptional<Member>,
                &resetOptional<Member>,
                &lookupFields<typename Member::value_type>};
  } else if constexpr (F::kind == wire::Kind::list) {
    return slot{slotKind::list,
                F::key,
                target,
                &openListElement<Member>,
                &clearList<Member>,
                &lookupFields<typename Member::value_type>};
  } else {
    return slot{slotKindOf(F::kind), F::key, target, nullptr, nullptr, nullptr};
  }
}

// Finds the row of the record's table that a key names, letter case aside.
template <class Record, class... Fields>
slot findField(Record& record, std::string_view key, wire::FieldList<Fields...>) {
  slot found;
  ((sameKey(key, Fields::key) && (found = slotOf<Fields>(record), true)) || ...);
  return found;
}

template <class Record>
slot lookupFields(void* record, std::string_view key) {
  return findField(*static_cast<Record*>(record), key, typename wire::Form<Record>::Fields{});
}

const char* expectedJsonType(slotKind kind) {
  switch (kind) {
    case slotKind::text:
      return "a string";
    case slotKind::real:
      return "a number";
    case slotKind::integer:
      return "an integer";
    case slotKind::flag:
      return "true or false";
    case slotKind::record:
      return "an object";
    case slotKind::list:
      return "an array";
    case slotKind::skip:
      break;
  }
  return "any value";
}

// Parser events to record fields. One object frame per record being
// filled and one list frame per list being filled; values under keys the
// records do not know are skipped by depth alone.
class recordHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  recordHandler(void* root, fieldLookup rootFields) : root_(root), rootFields_(rootFields) {}

  const std::string& reason() const { return reason_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (frames_.empty()) {
      frames_.push_back(frame{false, root_, rootFields_, {}});
      return true;
    }
    frame& top = frames_.back();
    if (top.isList) {
      frames_.push_back(frame{false, top.list.open(top.list.target), top.list.lookup, {}});
      return true;
    }
    if (pending_.kind == slotKind::skip) {
      skipDepth_ = 1;
      return true;
    }
    if (pending_.kind != slotKind::record) return wrongType(ec);
    frames_.push_back(frame{false, pending_.open(pending_.target), pending_.lookup, {}});
    return true;
  }

  bool on_object_end(std::size_t, boost::json::error_code&) { return leaveContainer(); }

  bool on_array_begin(boost::json::error_code& ec) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (frames_.empty()) return fail(ec, "the message is not a JSON object");
    if (frames_.back().isList) return notAnElement(ec);
    if (pending_.kind == slotKind::skip) {
      skipDepth_ = 1;
      return true;
    }
    if (pending_.kind != slotKind::list) return wrongType(ec);
    // A repeated key replaces the earlier list.
    pending_.reset(pending_.target);
    frames_.push_back(frame{true, nullptr, nullptr, pending_});
    return true;
  }

  bool on_array_end(std::size_t, boost::json::error_code&) { return leaveContainer(); }

  bool on_key_part(boost::json::string_view part, std::size_t total, boost::json::error_code&) {
    collect(key_, part, total);
    return true;
  }

  bool on_key(boost::json::string_view part, std::size_t total, boost::json::error_code&) {
    collect(key_, part, total);
    if (skipDepth_ == 0) {
      const frame& top = frames_.back();
      pending_ = top.fields(top.record, key_);
    }
    return true;
  }

  bool on_string_part(boost::json::string_view part, std::size_t total,
                      boost::json::error_code& ec) {
    std::string* target = nullptr;
    if (!scalarTarget(slotKind::text, target, ec)) return false;
    if (target) collect(*target, part, total);
    return true;
  }

  bool on_string(boost::json::string_view part, std::size_t total, boost::json::error_code& ec) {
    std::string* target = nullptr;
    if (!scalarTarget(slotKind::text, target, ec)) return false;
    if (target) {
      collect(*target, part, total);
      ReplaceInvalidUtf8(*target);
    }
    return true;
  }

  bool on_number_part(boost::json::string_view part, boost::json::error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }

  bool on_int64(int64_t value, boost::json::string_view last, boost::json::error_code& ec) {
    return number(numberForm::integer, value, 0, last, ec);
  }

  bool on_uint64(uint64_t, boost::json::string_view last, boost::json::error_code& ec) {
    return number(numberForm::beyondInteger, 0, 0, last, ec);
  }

  bool on_double(double approximate, boost::json::string_view last, boost::json::error_code& ec) {
    return number(numberForm::withFractionOrExponent, 0, approximate, last, ec);
  }

  bool on_bool(bool value, boost::json::error_code& ec) {
    bool* target = nullptr;
    if (!scalarTarget(slotKind::flag, target, ec)) return false;
    if (target) *target = value;
    return true;
  }

  bool on_null(boost::json::error_code&) {
    if (skipDepth_ > 0) return true;
    // A null in place of the whole record leaves it fresh and zeroed.
    if (frames_.empty()) return true;
    frame& top = frames_.back();
    // A null element stands for a zeroed record.
    if (top.isList) {
      top.list.open(top.list.target);
      return true;
    }
    // Null keeps a scalar's value; it empties a nested record or list,
    // so that a later null overrides an earlier duplicate.
    if (pending_.reset) pending_.reset(pending_.target);
    return true;
  }

  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  struct frame {
    bool isList;
    void* record;        // object frame: the record being filled
    fieldLookup fields;  // object frame: its fields
    slot list;           // list frame: the list field
  };

  enum class numberForm { integer, beyondInteger, withFractionOrExponent };

  // Text pieces arrive in order; `total` counts them all so far.
  static void collect(std::string& into, boost::json::string_view part, std::size_t total) {
    if (total == part.size()) {
      into.assign(part.data(), part.size());
    } else {
      into.append(part.data(), part.size());
    }
  }

  bool leaveContainer() {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  // Where a scalar of `kind` goes: `target` stays null when the value is to
  // be skipped; false (with the reason set) when it does not fit.
  template <class Field>
  bool scalarTarget(slotKind kind, Field*& target, boost::json::error_code& ec) {
    if (skipDepth_ > 0) return true;
    if (frames_.empty()) return fail(ec, "the message is not a JSON object");
    if (frames_.back().isList) return notAnElement(ec);
    if (pending_.kind == slotKind::skip) return true;
    if (pending_.kind != kind) return wrongType(ec);
    target = static_cast<Field*>(pending_.target);
    return true;
  }

  // `approximate` is the parser's own reading, good enough to tell an
  // overflow from an underflow.
  bool number(numberForm form, int64_t integerValue, double approximate,
              boost::json::string_view last, boost::json::error_code& ec) {
    std::string_view text(last.data(), last.size());
    if (!number_.empty()) {
      number_.append(last.data(), last.size());
      text = number_;
    }
    bool accepted = storeNumber(form, integerValue, approximate, text, ec);
    number_.clear();
    return accepted;
  }

  bool storeNumber(numberForm form, int64_t integerValue, double approximate, std::string_view text,
                   boost::json::error_code& ec) {
    if (skipDepth_ > 0) return true;
    if (frames_.empty()) return fail(ec, "the message is not a JSON object");
    if (frames_.back().isList) return notAnElement(ec);
    if (pending_.kind == slotKind::skip) return true;
    if (pending_.kind == slotKind::integer) {
      if (form != numberForm::integer) return wrongType(ec);
      *static_cast<int64_t*>(pending_.target) = integerValue;
      return true;
    }
    if (pending_.kind != slotKind::real) return wrongType(ec);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too small to tell from zero reads as zero; too large has no value.
      if (std::isinf(approximate))
        return fail(ec, std::string("\"").append(pending_.name).append("\": number out of range"));
      value = text.front() == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
      return fail(ec, std::string("\"").append(pending_.name).append("\": unreadable number"));
    }
    *static_cast<double*>(pending_.target) = value;
    return true;
  }

  bool wrongType(boost::json::error_code& ec) {
    return fail(ec, std::string("\"")
                        .append(pending_.name)
                        .append("\": expected ")
                        .append(expectedJsonType(pending_.kind)));
  }

  bool notAnElement(boost::json::error_code& ec) {
    return fail(
        ec,
        std::string("\"").append(frames_.back().list.name).append("\": elements must be objects"));
  }

  bool fail(boost::json::error_code& ec, std::string reason) {
    reason_ = std::move(reason);
    ec = boost::json::error::syntax;
    return false;
  }

  void* root_;
  fieldLookup rootFields_;
  std::vector<frame> frames_;
  slot pending_;
  int skipDepth_ = 0;
  std::string key_;
  std::string number_;
  std::string reason_;
};

bool isBlank(std::string_view json) {
  return json.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

template <class Record>
std::optional<Record> decodeRecord(std::string_view json, std::string* error) {
  if (isBlank(json)) {
    if (error) *error = "empty message";
    return std::nullopt;
  }
  Record record;
  boost::json::parse_options options;
  // Broken UTF-8 inside a string is repaired rather than refused, as the
  // writer does: one bad byte in a player's name should not end a session.
  options.allow_invalid_utf8 = true;
  boost::json::basic_parser<recordHandler> parser(options, &record, &lookupFields<Record>);
  boost::json::error_code ec;
  // Only the first value is read; whatever follows it is left alone.
  parser.write_some(false, json.data(), json.size(), ec);
  if (ec) {
    if (error) {
      const std::string& reason = parser.handler().reason();
      *error = reason.empty() ? "malformed JSON: " + ec.message() : reason;
    }
    return std::nullopt;
  }
  return record;
}

}  // namespace

std::optional<ClientMessage> DecodeClientMessage(std::string_view json, std::string* error) {
  return decodeRecord<ClientMessage>(json, error);
}

std::optional<ArenaSnapshot> DecodeArenaSnapshot(std::string_view json, std::string* error) {
  return decodeRecord<ArenaSnapshot>(json, error);
}

std::optional<ModeRequest> DecodeModeRequest(std::string_view json, std::string* error) {
  return decodeRecord<ModeRequest>(json, error);
}

std::optional<HouseMoveRequest> DecodeHouseMoveRequest(std::string_view json, std::string* error) {
  return decodeRecord<HouseMoveRequest>(json, error);
}

std::optional<MoundMoveRequest> DecodeMoundMoveRequest(std::string_view json, std::string* error) {
  return decodeRecord<MoundMoveRequest>(json, error);
}

}  // namespace types
