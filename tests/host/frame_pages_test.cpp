// A paged frame sent to real loopback sockets: whole, in pieces from any
// offset, and never with bytes of one send left over for the next socket.
#include "host/platform/frame_pages.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace {

// Both ends of a TCP connection on loopback, non-blocking as the host's
// sockets are. A small send buffer takes a large frame only in parts.
struct SocketPair {
  int sender = -1;
  int receiver = -1;

  explicit SocketPair(int sendBufferBytes) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
    receiver = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    fcntl(sender, F_SETFL, fcntl(sender, F_GETFL) | O_NONBLOCK);
    fcntl(receiver, F_SETFL, fcntl(receiver, F_GETFL) | O_NONBLOCK);
  }
  ~SocketPair() {
    close(sender);
    close(receiver);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  std::uintptr_t sendingHandle() const { return static_cast<std::uintptr_t>(sender); }

  // Everything that has arrived so far.
  std::string readAvailable() {
    std::string got;
    char chunk[65536];
    ssize_t size;
    while ((size = read(receiver, chunk, sizeof chunk)) > 0) got.append(chunk, size);
    return got;
  }
};

// Where two byte strings first differ, in words: the strings themselves are
// too long to print.
std::string firstDifference(const std::string& got, const std::string& expected) {
  if (got == expected) return "same";
  size_t index = 0;
  while (index < got.size() && index < expected.size() && got[index] == expected[index]) ++index;
  return "differ from byte " + std::to_string(index) + " (got " + std::to_string(got.size()) +
         " bytes of " + std::to_string(expected.size()) + ")";
}

std::string patterned(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t index = 0; index < size; ++index) {
    bytes[index] = static_cast<char>(seed + index * 7 + index / 4096);
  }
  return bytes;
}

// Sends `pages` from `offset` on until all of it has arrived, reading as
// it goes.
std::string sendRest(const host::FramePages& pages, SocketPair& pair, size_t offset, size_t size) {
  std::string got;
  for (int round = 0; offset < size && round < 20000; ++round) {
    std::error_code error;
    const size_t sent = pages.SendTo(pair.sendingHandle(), offset, error);
    EXPECT_FALSE(error) << error.message();
    if (error) break;
    offset += sent;
    got += pair.readAvailable();
    if (sent == 0) usleep(100);
  }
  for (int round = 0; got.size() < size && round < 1000; ++round) {
    got += pair.readAvailable();
    usleep(1000);
  }
  return got;
}

TEST(FramePages, ArriveWholeSentAtOnceOrInPieces) {
  for (size_t size : {1u, 4096u, 65537u, 300000u}) {
    const std::string frame = patterned(size, 'a');
    std::unique_ptr<host::FramePages> pages = host::FramePages::Make(frame);
    if (!pages) GTEST_SKIP() << "no pages on this system";
    // A roomy socket takes most frames at once; a small one only in pieces.
    for (int sendBuffer : {1 << 20, 4096}) {
      SocketPair pair(sendBuffer);
      EXPECT_EQ(firstDifference(sendRest(*pages, pair, 0, size), frame), "same")
          << "size " << size << ", send buffer " << sendBuffer;
    }
  }
}

TEST(FramePages, APartSendLeavesNothingForTheNextSocket) {
  const std::string first = patterned(300000, 'a');
  const std::string second = patterned(200000, 'q');
  std::unique_ptr<host::FramePages> firstPages = host::FramePages::Make(first);
  std::unique_ptr<host::FramePages> secondPages = host::FramePages::Make(second);
  if (!firstPages || !secondPages) GTEST_SKIP() << "no pages on this system";

  SocketPair stalled(4096);
  std::error_code error;
  const size_t taken = firstPages->SendTo(stalled.sendingHandle(), 0, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, first.size()) << "the small socket should take only a part";

  SocketPair roomy(1 << 20);
  EXPECT_EQ(firstDifference(sendRest(*secondPages, roomy, 0, second.size()), second), "same");

  // The stalled one goes on from where it stopped, and gets its own bytes.
  std::string got = stalled.readAvailable();
  got += sendRest(*firstPages, stalled, taken, first.size());
  EXPECT_EQ(firstDifference(got, first), "same");
}

}  // namespace
