// Host log lines: one line per call on standard error, prefixed with the
// local date and time ("2026/12/21 07:30:00 "). Safe from any thread; a
// line is written whole, never interleaved with another.
#pragma once

#include <string_view>

namespace host {

void LogLine(std::string_view text);

}  // namespace host
