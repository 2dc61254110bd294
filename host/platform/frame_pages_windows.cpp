#include "host/platform/frame_pages.h"

namespace host {

// Windows frames are sent by copying: its TransmitFile on a non-blocking,
// strand-driven socket would take a writer of its own.
std::unique_ptr<FramePages> FramePages::Make(std::string_view) { return nullptr; }

FramePages::~FramePages() = default;

size_t FramePages::SendTo(std::uintptr_t, size_t, std::error_code& error) const {
  error = std::make_error_code(std::errc::operation_not_supported);
  return 0;
}

}  // namespace host
