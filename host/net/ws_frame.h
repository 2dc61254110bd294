// The server's WebSocket frames, built once and shared.
//
// A server frame is never masked, so one snapshot's frame is the same bytes
// for every connection: it is built once per snapshot and handed to all of
// them as immutable bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace host {

// Complete frame bytes, written to the socket as they are.
using WsFrame = std::shared_ptr<const std::string>;

// One final, unmasked text frame carrying `payload` (RFC 6455 section 5.2).
WsFrame MakeTextFrame(std::string_view payload);

}  // namespace host
