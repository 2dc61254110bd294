// The server's frames as bytes: header forms at the length boundaries, for
// a payload given whole and for one written in place.
#include "host/net/ws_frame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

// The header a reader expects: FIN + text, no mask, then the length in the
// shortest of the three forms, big-endian.
std::string expectedHeader(std::size_t size) {
  std::string header(1, static_cast<char>(0x81));
  if (size < 126) {
    header.push_back(static_cast<char>(size));
    return header;
  }
  const int lengthBytes = size <= 0xFFFF ? 2 : 8;
  header.push_back(static_cast<char>(lengthBytes == 2 ? 126 : 127));
  for (int index = lengthBytes - 1; index >= 0; --index) {
    header.push_back(static_cast<char>((size >> (8 * index)) & 0xFF));
  }
  return header;
}

TEST(WsFrame, HeaderAndPayloadAtEveryLengthBoundary) {
  for (std::size_t size : {0u, 1u, 125u, 126u, 127u, 0xFFFFu, 0x10000u, 0x10001u, 300000u}) {
    std::string payload(size, 'x');
    for (std::size_t at = 0; at < size; ++at) payload[at] = static_cast<char>('a' + at % 26);
    const std::string expected = expectedHeader(size) + payload;

    const host::WsFrame whole = host::MakeTextFrame(payload);
    // A size guess too small, and one far too large, change nothing.
    for (std::size_t guess : {std::size_t{0}, size * 2 + 100}) {
      const host::WsFrame inPlace =
          host::BuildTextFrame(guess, [&payload](std::string& out) { out.append(payload); });
      EXPECT_EQ(inPlace->frame(), expected) << "in place, size " << size << ", guess " << guess;
    }
    EXPECT_EQ(whole->frame(), expected) << "size " << size;
    // Paged copies carry the frame alone.
    EXPECT_EQ(host::WithPages(whole)->frame(), expected) << "paged, size " << size;
  }
}

}  // namespace
