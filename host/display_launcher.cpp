#include "host/display_launcher.h"

namespace host {

std::string ensureOverlayBinary() { return {}; }

std::string ensureOverlayBinaryIn(std::span<const unsigned char>,
                                  const std::filesystem::path&) {
  return {};
}

bool startDisplayProgram(const std::string&, int) { return false; }

}  // namespace host
