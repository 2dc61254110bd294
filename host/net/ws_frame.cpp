#include "host/net/ws_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace host {

namespace {

// Below this, copying into the socket costs no more than making the pages
// and handing them out one by one (measured: no gain at 13 KiB, a large one
// at 100 KiB).
constexpr size_t minPagedFrameBytes = 32 * 1024;

// The header of a final, unmasked text frame of `size` payload bytes:
// the length takes 7 bits, or 126 and 16 bits, or 127 and 64 bits, in
// network byte order; the mask bit stays clear.
size_t writeTextHeader(uint64_t size, unsigned char (&header)[frame_detail::maxHeaderBytes]) {
  constexpr unsigned char finText = 0x81;  // FIN bit, opcode 1 (text)
  header[0] = finText;
  int lengthBytes = 0;
  if (size < 126) {
    header[1] = static_cast<unsigned char>(size);
  } else if (size <= 0xFFFF) {
    header[1] = 126;
    lengthBytes = 2;
  } else {
    header[1] = 127;
    lengthBytes = 8;
  }
  for (int index = 0; index < lengthBytes; ++index) {
    header[2 + index] =
        static_cast<unsigned char>((size >> (8 * (lengthBytes - 1 - index))) & 0xFF);
  }
  return 2 + static_cast<size_t>(lengthBytes);
}

}  // namespace

WsFrame MakeTextFrame(std::string_view payload) {
  return BuildTextFrame(payload.size(), [payload](std::string& out) { out.append(payload); });
}

WsFrame frame_detail::FinishTextFrame(std::string storage) {
  unsigned char header[maxHeaderBytes];
  const size_t headerBytes = writeTextHeader(storage.size() - maxHeaderBytes, header);
  const size_t start = maxHeaderBytes - headerBytes;
  std::copy_n(header, headerBytes, storage.begin() + static_cast<std::ptrdiff_t>(start));
  return std::make_shared<const FrameBytes>(FrameBytes{std::move(storage), nullptr, start});
}

WsFrame WithPages(const WsFrame& frame) {
  const std::string_view bytes = frame->frame();
  if (bytes.size() < minPagedFrameBytes) return frame;
  std::unique_ptr<FramePages> pages = FramePages::Make(bytes);
  if (!pages) return frame;
  // The bytes stay too: a socket that refuses the pages is sent a copy.
  return std::make_shared<const FrameBytes>(FrameBytes{std::string(bytes), std::move(pages)});
}

WsFrame RawFrame(std::string bytes) {
  return std::make_shared<const FrameBytes>(FrameBytes{std::move(bytes), nullptr});
}

}  // namespace host
