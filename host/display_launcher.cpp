#include "host/display_launcher.h"

#include "host/child_process.h"
#include "host/overlay_file.h"
#include "host/sha256.h"

#include <cstdio>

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
#else
constexpr const char* executableSuffix = "";
#endif

std::span<const unsigned char> embeddedOverlay() {
  return {gloamfin_embedded_overlay_begin,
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

}  // namespace

std::string ensureOverlayBinary() { return ensureOverlayBinaryIn(embeddedOverlay(), userTempDirectory()); }

std::string ensureOverlayBinaryIn(std::span<const unsigned char> image, const std::filesystem::path& tempDir) {
  if (image.size() < minimumImageSize) return {};
  const std::optional<Sha256Digest> digest = computeSha256(image);
  if (!digest) return {};
  return placeOverlayFile(tempDir, overlayFileName(*digest), image, *digest);
}

bool startDisplayProgram(const std::string& path, int wsPort) {
  if (path.empty()) return false;
  return startDetachedProcess(path, environmentWithLast("GLOAMFIN_HOST_WS", hubAddressFor(wsPort)));
}

}  // namespace host
