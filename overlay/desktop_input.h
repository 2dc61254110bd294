// DesktopInput: what Update asks of the desktop on each tick.
//
// The game calls the focus guard and the mouse reader through this small
// interface so that tests can script the pointer; the program uses
// PlatformDesktop(), which forwards to the platform functions of
// platform/focus.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "overlay/platform/focus.h"

namespace overlay {

class DesktopInput {
 public:
  virtual ~DesktopInput() = default;
  virtual void enforceNoFocus(uintptr_t prevFocus, std::string_view title) = 0;
  virtual LeftClick getLeftClickPos() = 0;
};

// The real desktop of the platform the program was built for.
DesktopInput& PlatformDesktop();

}  // namespace overlay
