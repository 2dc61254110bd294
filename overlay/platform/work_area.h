// The desktop's work area: the part of the monitor that panels, docks and
// the taskbar leave free. The display keeps its cards and notes inside it
// (the arena itself still spans the whole window), so neither covers the
// taskbar. work_area_x11.cpp reads _NET_WORKAREA from the root window and
// follows its changes; work_area_windows.cpp asks SPI_GETWORKAREA again
// whenever Windows says its settings or displays changed.
//
// Thread: create and ask on one thread (the frame loop's).
#pragma once

#include <memory>

#include "overlay/platform/window.h"  // PixelRect

namespace overlay {

class WorkAreaWatch {
 public:
  virtual ~WorkAreaWatch() = default;
  // The free part in desktop pixels, whose origin is the window's; an empty
  // rectangle while the desktop tells none. First takes in any change the
  // desktop has announced, without waiting: cheap enough for every frame.
  virtual PixelRect Current() = 0;
};

// Null when the window system cannot be reached.
std::unique_ptr<WorkAreaWatch> WatchWorkArea();

}  // namespace overlay
