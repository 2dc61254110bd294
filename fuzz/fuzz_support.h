// Shared checks of the fuzz targets: a failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "types/json_codec.h"

namespace fuzzing {

inline void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// Whatever a decoder accepts, written again, reads back to the same record:
// the written form is stable after one round.
template <class Record>
void checkRoundTrip(const std::optional<Record>& decoded,
                    std::optional<Record> (*decode)(std::string_view, std::string*)) {
  if (!decoded) return;
  const std::string written = types::ToJSON(*decoded);
  std::string error;
  const std::optional<Record> again = decode(written, &error);
  check(again.has_value(), "a written record reads back");
  check(types::ToJSON(*again) == written, "a written record reads back unchanged");
}

}  // namespace fuzzing
