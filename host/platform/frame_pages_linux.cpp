#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "host/platform/frame_pages.h"

namespace host {

namespace {

// Set once sending pages has failed for lack of support, so that later
// frames are not made in vain.
std::atomic<bool> unsupported{false};

// sendfile has no MSG_NOSIGNAL: a reader gone mid-send would raise SIGPIPE
// and end the whole program. Ignored, the send fails with EPIPE instead,
// which ends only that connection.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  });
}

bool writeAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// A fresh memory file for each frame: its pages are never reused for other
// bytes while a socket may still refer to them. Sealed after the one write,
// so that nothing can change or shorten it.
std::unique_ptr<FramePages> FramePages::Make(std::string_view bytes) {
  if (bytes.empty() || unsupported.load(std::memory_order_relaxed)) return nullptr;
  ignoreBrokenPipes();
  const int handle = memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (handle < 0) return nullptr;
  constexpr int seals = F_SEAL_SEAL | F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
  if (!writeAll(handle, bytes) || fcntl(handle, F_ADD_SEALS, seals) != 0) {
    close(handle);
    return nullptr;
  }
  return std::unique_ptr<FramePages>(new FramePages(handle, bytes.size()));
}

FramePages::~FramePages() { close(handle_); }

size_t FramePages::SendTo(std::uintptr_t socket, size_t offset, std::error_code& error) const {
  error.clear();
  if (offset >= size_) return 0;
  off_t from = static_cast<off_t>(offset);
  while (true) {
    const ssize_t sent = sendfile(static_cast<int>(socket), handle_, &from, size_ - offset);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      unsupported.store(true, std::memory_order_relaxed);
      error = std::make_error_code(std::errc::operation_not_supported);
    } else {
      error = std::error_code(errno, std::generic_category());
    }
    return 0;
  }
}

}  // namespace host
