/*
 * Forwards each desktop request to the free function of the same name through one stateless
 * object.
 */
#include "overlay/desktop_input.h"

namespace overlay {
namespace {

class platformDesktop final : public DesktopInput {
 public:
  // Without the overlay:: qualifier the call would find this member and recurse forever.
  void enforceNoFocus(uintptr_t prevFocus, std::string_view title) override {
    overlay::enforceNoFocus(prevFocus, title);
  }
  LeftClick getLeftClickPos() override { return overlay::getLeftClickPos(); }
};

}  // namespace

DesktopInput& PlatformDesktop() {
  static platformDesktop desktop;
  return desktop;
}

}  // namespace overlay
