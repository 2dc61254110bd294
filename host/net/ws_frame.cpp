#include "host/net/ws_frame.h"

#include <cstdint>

namespace host {

namespace {

// Below this, copying into the socket costs no more than making the pages
// and handing them out one by one (measured: no gain at 13 KiB, a large one
// at 100 KiB).
constexpr size_t minPagedFrameBytes = 32 * 1024;

std::string textFrameBytes(std::string_view payload) {
  constexpr unsigned char finText = 0x81;  // FIN bit, opcode 1 (text)
  const uint64_t size = payload.size();
  std::string frame;
  frame.reserve(payload.size() + 10);
  frame.push_back(static_cast<char>(finText));
  // The length takes 7 bits, or 126 and 16 bits, or 127 and 64 bits, in
  // network byte order; the mask bit stays clear.
  int lengthBytes = 0;
  if (size < 126) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(126));
    lengthBytes = 2;
  } else {
    frame.push_back(static_cast<char>(127));
    lengthBytes = 8;
  }
  for (int index = lengthBytes - 1; index >= 0; --index) {
    frame.push_back(static_cast<char>((size >> (8 * index)) & 0xFF));
  }
  frame.append(payload);
  return frame;
}

}  // namespace

WsFrame MakeTextFrame(std::string_view payload) { return RawFrame(textFrameBytes(payload)); }

WsFrame WithPages(const FrameBytes& frame) {
  FrameBytes paged{frame.bytes, nullptr};
  if (paged.bytes.size() >= minPagedFrameBytes) paged.pages = FramePages::Make(paged.bytes);
  return std::make_shared<const FrameBytes>(std::move(paged));
}

WsFrame RawFrame(std::string bytes) {
  return std::make_shared<const FrameBytes>(FrameBytes{std::move(bytes), nullptr});
}

}  // namespace host
