// The server's WebSocket frames, built once and shared.
//
// A server frame is never masked, so one snapshot's frame is the same bytes
// for every connection: it is built once per snapshot and handed to all of
// them as immutable bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/platform/frame_pages.h"

namespace host {

// Complete frame bytes, written to the socket as they are. A large frame
// for many connections also has them in pages of their own, which each
// socket then refers to instead of copying.
struct FrameBytes {
  std::string bytes;
  std::unique_ptr<FramePages> pages;  // null: send by copying
};
using WsFrame = std::shared_ptr<const FrameBytes>;

// One final, unmasked text frame carrying `payload` (RFC 6455 section 5.2).
WsFrame MakeTextFrame(std::string_view payload);

// The same bytes for a frame sent to many connections: large enough, they
// also go into pages of their own.
WsFrame WithPages(const FrameBytes& frame);

// Bytes that are already a frame (or a part of the stream), as they are.
WsFrame RawFrame(std::string bytes);

}  // namespace host
