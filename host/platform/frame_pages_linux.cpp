#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "host/platform/frame_pages.h"

// The frame lives in a pipe of its own, written once and never read. A send
// duplicates the pipe's page references into the sending thread's scratch
// pipe (`tee`) and moves them from there into the socket (`splice`). Unlike
// `sendfile` from a memory file, this looks up no page per socket: with 200
// sockets sharing one frame, those lookups were a fifth of the sending
// thread's time.

namespace host {

namespace {

// Set once sending pages has failed for lack of support, so that later
// frames are not made in vain.
std::atomic<bool> unsupported{false};

// splice has no MSG_NOSIGNAL: a reader gone mid-send would raise SIGPIPE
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

class Pipe {
 public:
  Pipe() = default;
  ~Pipe() { reset(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Opens the pipe if needed and makes room for `bytes` in it.
  bool ready(size_t bytes) {
    if (readEnd < 0) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
      readEnd = ends[0];
      writeEnd = ends[1];
      capacity = static_cast<size_t>(fcntl(writeEnd, F_GETPIPE_SZ));
    }
    if (bytes <= capacity) return true;
    // The system's limits on pipe sizes decide; beyond them the frame is
    // copied instead.
    const int granted = fcntl(writeEnd, F_SETPIPE_SZ, static_cast<int>(bytes));
    if (granted > 0) capacity = static_cast<size_t>(granted);
    return bytes <= capacity;
  }

  // Drops `bytes` from the front of the pipe without reading them, or, if
  // that fails, the whole pipe: nothing left over may reach the next send.
  void discard(size_t bytes) {
    static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    while (bytes > 0 && devNull >= 0) {
      const ssize_t moved = splice(readEnd, nullptr, devNull, nullptr, bytes, SPLICE_F_NONBLOCK);
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) break;
      bytes -= static_cast<size_t>(moved);
    }
    if (bytes > 0) reset();
  }

  // Ends the writing side: what is in the pipe stays readable.
  void endWriting() {
    close(writeEnd);
    writeEnd = -1;
  }

  int releaseReadEnd() {
    const int handle = readEnd;
    readEnd = -1;
    return handle;
  }

  void reset() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
    readEnd = writeEnd = -1;
    capacity = 0;
  }

  int readEnd = -1;
  int writeEnd = -1;

 private:
  size_t capacity = 0;
};

bool writeAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

ssize_t spliceToSocket(int from, std::uintptr_t socket, size_t bytes) {
  while (true) {
    const ssize_t moved =
        splice(from, nullptr, static_cast<int>(socket), nullptr, bytes, SPLICE_F_NONBLOCK);
    if (moved >= 0 || errno != EINTR) return moved;
  }
}

}  // namespace

// A fresh pipe for each frame, filled by its one write and closed for
// writing: its pages are never written again while a socket may still refer
// to them.
std::unique_ptr<FramePages> FramePages::Make(std::string_view bytes) {
  if (bytes.empty() || unsupported.load(std::memory_order_relaxed)) return nullptr;
  ignoreBrokenPipes();
  Pipe pipe;
  if (!pipe.ready(bytes.size()) || !writeAll(pipe.writeEnd, bytes)) return nullptr;
  pipe.endWriting();
  return std::unique_ptr<FramePages>(new FramePages(pipe.releaseReadEnd(), bytes.size()));
}

FramePages::~FramePages() { close(handle_); }

size_t FramePages::SendTo(std::uintptr_t socket, size_t offset, std::error_code& error) const {
  error.clear();
  if (offset >= size_) return 0;
  // One per sending thread, empty between sends.
  thread_local Pipe scratch;
  if (!scratch.ready(size_)) {
    error = std::make_error_code(std::errc::operation_not_supported);
    return 0;
  }
  // tee copies from the front only, so a send that goes on from `offset`
  // takes the whole frame and drops what was sent before.
  const ssize_t duplicated = tee(handle_, scratch.writeEnd, size_, SPLICE_F_NONBLOCK);
  if (duplicated != static_cast<ssize_t>(size_)) {
    if (duplicated > 0) scratch.discard(static_cast<size_t>(duplicated));
    if (duplicated < 0 && (errno == EINVAL || errno == ENOSYS)) {
      unsupported.store(true, std::memory_order_relaxed);
    }
    error = std::make_error_code(std::errc::operation_not_supported);
    return 0;
  }
  scratch.discard(offset);
  if (scratch.readEnd < 0) {
    error = std::make_error_code(std::errc::operation_not_supported);
    return 0;
  }
  const size_t wanted = size_ - offset;
  const ssize_t moved = spliceToSocket(scratch.readEnd, socket, wanted);
  size_t sent = 0;
  if (moved > 0) {
    sent = static_cast<size_t>(moved);
  } else if (moved < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      unsupported.store(true, std::memory_order_relaxed);
      error = std::make_error_code(std::errc::operation_not_supported);
    } else {
      error = std::error_code(errno, std::generic_category());
    }
  }
  scratch.discard(wanted - sent);
  return sent;
}

}  // namespace host
