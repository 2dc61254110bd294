// Display launcher: writes out the display program the host carries inside
// itself and starts it so that it connects back as role "overlay".
//
// Only the image built into this host is ever started. On Windows, where the
// installer puts the display beside the host, an "overlay.exe" in the host's
// own folder whose content hashes to the image's digest is started from
// there, and nothing is written. Otherwise a file left in the temporary
// directory is reused only when it is ours (owned by this user, writable by
// nobody else) and its content hashes to the image's digest; otherwise a
// fresh copy is written next to it and renamed into place, or, when that
// name cannot be taken, into a private per-user directory.
//
// Thread contract: every function here may run on any thread and takes no
// lock of the caller's; none of them blocks on the child process.
//
// Build: the `display_launcher` library (host/launcher/display_launcher.cmake,
// included from host/CMakeLists.txt, which also links it into `host`); its
// tests are `launcher_test` in tests/host/CMakeLists.txt.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace host {

// The display program's file once found or written and verified. On POSIX
// it also holds the descriptor the content was verified through, and the
// program is started through that descriptor, so the file cannot be swapped
// between the check and the start. On Windows a display found beside the
// host is held open with writing, replacing and deleting shut out, until
// this is destroyed. Move-only; closes what it holds.
class OverlayBinary {
 public:
  OverlayBinary() = default;
  OverlayBinary(std::string path, int verifiedFd) : path_(std::move(path)), fd_(verifiedFd) {}
  OverlayBinary(std::string path, std::shared_ptr<void> heldOpen)
      : path_(std::move(path)), heldOpen_(std::move(heldOpen)) {}
  OverlayBinary(OverlayBinary&& other) noexcept;
  OverlayBinary& operator=(OverlayBinary&& other) noexcept;
  ~OverlayBinary();

  // "" when there is no display program.
  const std::string& path() const { return path_; }
  // -1 where none is held.
  int descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::shared_ptr<void> heldOpen_;
};

// The verified display program file, with an empty path when there is none
// (image shorter than 1024 bytes, or nothing safe could be written).
// Uses the image built into the host, the host's own folder (on Windows)
// and the user's temporary directory.
OverlayBinary ensureOverlayBinary();

// Testable core of ensureOverlayBinary: same, for a given image, temporary
// directory and, on Windows, folder the host was installed in (none when
// empty).
OverlayBinary ensureOverlayBinaryIn(std::span<const unsigned char> image,
                                    const std::filesystem::path& tempDir,
                                    const std::filesystem::path& installDir = {});

// Starts the display program without waiting for it, through the verified
// descriptor where one is held. Its environment is the host's own with
// "GLOAMFIN_HOST_WS=ws://127.0.0.1:<wsPort>/ws?role=overlay" last
// (replacing any inherited entry of that name), and just before it
// "GLOAMFIN_JOIN_URL=<joinAddress>", the phone page's address that the
// display shows (left out, inherited one too, when `joinAddress` is empty).
// It inherits only the standard streams. It is not left as the host's
// child, so nothing waits for its exit; the host never ends it. Returns true
// when the process started.
bool startDisplayProgram(const OverlayBinary& program, int wsPort, std::string_view joinAddress);
// The same for the program file at `path` (tests start stand-ins this way).
bool startDisplayProgram(const std::string& path, int wsPort, std::string_view joinAddress);

}  // namespace host
