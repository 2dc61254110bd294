#include "host/net/ws_frame.h"

#include <cstdint>

namespace host {

WsFrame MakeTextFrame(std::string_view payload) {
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
  return std::make_shared<const std::string>(std::move(frame));
}

}  // namespace host
