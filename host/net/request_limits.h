// What one HTTP request may take, the same on both ports: far above any
// valid request, so that a connection never holds more than this and a
// peer that never finishes cannot hold its descriptor for good.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// Request line and headers; a larger head is answered 431.
inline constexpr std::uint32_t requestHeaderLimit = 8 * 1024;
// A larger body is refused with 413 before it is read.
inline constexpr std::uint64_t requestBodyLimit = 64 * 1024;
// A request (header and body, or a WebSocket upgrade) must arrive whole in
// this time, however slowly its bytes trickle in; an answer must be taken
// in it too.
inline constexpr auto requestTime = std::chrono::seconds(10);
// How long a keep-alive connection may sit idle between requests.
inline constexpr auto keepAliveIdleTime = std::chrono::seconds(30);
// Read buffer kept between requests; a large body's buffer is given back.
inline constexpr std::size_t keptRequestBufferBytes = 16 * 1024;
inline constexpr std::size_t idleReadBytes = 4096;

}  // namespace host
