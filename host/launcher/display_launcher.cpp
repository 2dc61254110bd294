#include "host/launcher/display_launcher.h"

#include "host/platform/child_process.h"
#include "host/platform/overlay_file.h"
#include "host/platform/sha256.h"

#include <cstdio>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

// Bounds of the display program's image (gka_embed_file in display_launcher.cmake).
extern "C" const unsigned char gloamfin_embedded_overlay_begin[];
extern "C" const unsigned char gloamfin_embedded_overlay_end[];

namespace host {
namespace {

// Anything shorter cannot be a real program: the build carried no display.
constexpr std::size_t minimumImageSize = 1024;
constexpr std::size_t tagBytes = 6;

#if defined(_WIN32)
constexpr const char* executableSuffix = ".exe";
// What the installer names the display it puts beside the host.
constexpr const char* installedOverlayName = "overlay.exe";
#else
constexpr const char* executableSuffix = "";
#endif

std::span<const unsigned char> embeddedOverlay() {
  return {
      gloamfin_embedded_overlay_begin,
      static_cast<std::size_t>(gloamfin_embedded_overlay_end - gloamfin_embedded_overlay_begin)};
}

// "gloamfin_kids_overlay_<tag><suffix>", the tag being the first bytes of the
// image's digest in lowercase hex: each build gets its own name, and every
// run of one build finds the same file.
std::string overlayFileName(const Sha256Digest& digest) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string tag;
  for (std::size_t index = 0; index < tagBytes; ++index) {
    tag.push_back(hexDigits[digest[index] >> 4]);
    tag.push_back(hexDigits[digest[index] & 0x0f]);
  }
  return "gloamfin_kids_overlay_" + tag + executableSuffix;
}

std::string hubAddressFor(int wsPort) {
  char address[64];
  std::snprintf(address, sizeof(address), "ws://127.0.0.1:%d/ws?role=overlay", wsPort);
  return address;
}

// The host's environment with the hub address last and the phone page's
// address just before it.
std::vector<std::string> displayEnvironment(int wsPort, std::string_view joinAddress) {
  std::vector<std::string> environment =
      environmentWithLast("GLOAMFIN_HOST_WS", hubAddressFor(wsPort));
  // An inherited address could name another network; only this run's counts.
  constexpr std::string_view joinPrefix = "GLOAMFIN_JOIN_URL=";
  std::erase_if(environment,
                [&](const std::string& entry) { return entry.starts_with(joinPrefix); });
  if (!joinAddress.empty()) {
    environment.insert(environment.end() - 1, std::string(joinPrefix) + std::string(joinAddress));
  }
  return environment;
}

}  // namespace

OverlayBinary::OverlayBinary(OverlayBinary&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      heldOpen_(std::move(other.heldOpen_)) {}

OverlayBinary& OverlayBinary::operator=(OverlayBinary&& other) noexcept {
  if (this != &other) {
    OverlayBinary old(std::move(*this));
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    heldOpen_ = std::move(other.heldOpen_);
  }
  return *this;
}

OverlayBinary::~OverlayBinary() {
#if !defined(_WIN32)
  if (fd_ >= 0) close(fd_);
#endif
}

OverlayBinary ensureOverlayBinary() {
#if defined(_WIN32)
  return ensureOverlayBinaryIn(embeddedOverlay(), userTempDirectory(), runningProgramDirectory());
#else
  return ensureOverlayBinaryIn(embeddedOverlay(), userTempDirectory());
#endif
}

OverlayBinary ensureOverlayBinaryIn(std::span<const unsigned char> image,
                                    const std::filesystem::path& tempDir,
                                    [[maybe_unused]] const std::filesystem::path& installDir) {
  if (image.size() < minimumImageSize) return {};
  const std::optional<Sha256Digest> digest = computeSha256(image);
  if (!digest) return {};
#if defined(_WIN32)
  if (!installDir.empty()) {
    std::shared_ptr<void> heldOpen;
    std::string installed =
        openInstalledOverlay(installDir, installedOverlayName, image, *digest, heldOpen);
    if (!installed.empty()) return OverlayBinary(std::move(installed), std::move(heldOpen));
  }
  return OverlayBinary(placeOverlayFile(tempDir, overlayFileName(*digest), image, *digest), -1);
#else
  int verifiedFd = -1;
  std::string path =
      placeOverlayFile(tempDir, overlayFileName(*digest), image, *digest, verifiedFd);
  return OverlayBinary(std::move(path), verifiedFd);
#endif
}

bool startDisplayProgram(const OverlayBinary& program, int wsPort, std::string_view joinAddress) {
  if (program.path().empty()) return false;
#if !defined(_WIN32)
  if (program.descriptor() >= 0) {
    return startDetachedProcessFromFile(program.descriptor(), program.path(),
                                        displayEnvironment(wsPort, joinAddress));
  }
#endif
  return startDisplayProgram(program.path(), wsPort, joinAddress);
}

bool startDisplayProgram(const std::string& path, int wsPort, std::string_view joinAddress) {
  if (path.empty()) return false;
  return startDetachedProcess(path, displayEnvironment(wsPort, joinAddress));
}

}  // namespace host
