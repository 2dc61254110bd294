// A large frame's bytes written once into memory pages of their own, from
// which the system can send them to any number of sockets without copying
// them into each socket's buffers: the buffers refer to the pages.
//
// The pages are written once, at creation, and never again: data still
// queued in a socket, or on its way to the reader, keeps referring to them
// after the send has returned. They are given back once the last reference,
// in the program and in the system, is gone.
//
// Where the system has no such pages (or making them fails) there are none,
// and the frame is sent by copying its bytes, as always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

namespace host {

class FramePages {
 public:
  // Nothing where unavailable; the caller then copies.
  static std::unique_ptr<FramePages> Make(std::string_view bytes);
  ~FramePages();
  FramePages(const FramePages&) = delete;
  FramePages& operator=(const FramePages&) = delete;

  // Sends the bytes from `offset` to the end, or as many as the connected,
  // non-blocking socket `socket` (its native handle) takes now, and returns
  // how many it took: 0 when it takes none now. A failure of the socket is
  // put in `error`; `std::errc::operation_not_supported` there means the
  // pages cannot go to this socket and its bytes must be copied instead.
  size_t SendTo(std::uintptr_t socket, size_t offset, std::error_code& error) const;

 private:
  FramePages(int handle, size_t size) : handle_(handle), size_(size) {}

  int handle_;
  size_t size_;
};

}  // namespace host
