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
  // The frame is `bytes` from `start` on: a payload written in place leaves
  // the room its header did not need in front.
  std::string bytes;
  std::unique_ptr<FramePages> pages;  // null: send by copying
  size_t start = 0;

  std::string_view frame() const { return std::string_view(bytes).substr(start); }
};
using WsFrame = std::shared_ptr<const FrameBytes>;

// One final, unmasked text frame carrying `payload` (RFC 6455 section 5.2).
WsFrame MakeTextFrame(std::string_view payload);

// The same frame for a payload that `write` appends to the string it is
// given: written straight into the frame, with no copy of the payload.
// `expectedPayload` only sizes the storage up front.
template <class Write>
WsFrame BuildTextFrame(size_t expectedPayload, Write&& write);

// The same bytes for a frame sent to many connections: large enough, they
// also go into pages of their own; otherwise, or where there are no such
// pages, the frame itself.
WsFrame WithPages(const WsFrame& frame);

// Bytes that are already a frame (or a part of the stream), as they are.
WsFrame RawFrame(std::string bytes);

namespace frame_detail {
// The most a header of an unmasked frame takes.
inline constexpr size_t maxHeaderBytes = 10;
// `storage` is header room followed by the payload: writes the header just
// in front of the payload.
WsFrame FinishTextFrame(std::string storage);
}  // namespace frame_detail

template <class Write>
WsFrame BuildTextFrame(size_t expectedPayload, Write&& write) {
  std::string storage;
  storage.reserve(frame_detail::maxHeaderBytes + expectedPayload);
  storage.resize(frame_detail::maxHeaderBytes);
  write(storage);
  return frame_detail::FinishTextFrame(std::move(storage));
}

}  // namespace host
