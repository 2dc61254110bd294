// Focus guard and global mouse reading of the display program.
//
// The overlay window never receives input, so the program reads the
// pointer from the window system itself and makes sure its window can
// neither take nor keep the keyboard focus. One source file per platform
// implements these: focus_x11.cpp (X11) and focus_windows.cpp (Windows).
//
// Thread: all three are called on the frame-loop thread only (start-up runs
// on that thread too); the X11 form keeps one display connection for them
// that no other thread touches.
#pragma once

#include <cstdint>
#include <string_view>

namespace overlay {

// Cursor position in desktop pixels and whether the left button is down.
struct LeftClick {
  int x = 0;
  int y = 0;
  bool ok = false;
};

// The window that has the focus now; 0 when there is none.
uintptr_t capturePrevFocus();

// Makes the window called `title` unable to take focus, transparent to
// input and absent from the taskbar, then hands the focus back to
// `prevFocus` (unless it is 0). Failures are silent.
void enforceNoFocus(uintptr_t prevFocus, std::string_view title);

// (x, y, true) while the left button is down; (0, 0, false) when it is up
// or the pointer cannot be read.
LeftClick getLeftClickPos();

}  // namespace overlay
