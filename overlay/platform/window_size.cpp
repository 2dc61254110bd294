#include "overlay/platform/window.h"

namespace overlay {

ScreenSize chooseWindowSize(ScreenSize monitor) {
  if (monitor.width < 800 || monitor.height < 600) return {1280, 720};
  return monitor;
}

}  // namespace overlay
