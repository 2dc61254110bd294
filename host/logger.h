// Host log lines: one line per call on standard error, prefixed with the
// local date and time ("2026/12/21 07:30:00 "). Safe from any thread; a
// line is written whole, never interleaved with another.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Writes the line at once; the caller waits while standard error is slow.
void LogLine(std::string_view text);

// Stamps the line now and hands it to a writer thread of its own, so the
// caller never waits on standard error (the tick and the message handlers
// log the party's events this way). Lines keep their order; beyond a few
// thousand unwritten lines new ones are dropped and counted in one line.
// What is queued is written out when the process ends normally.
void LogLineLater(std::string text);

// From now on LogLineLater drops its lines: for programs that drive the
// hub without being the host (the fuzzer).
void DropLaterLines();

}  // namespace host
