/*
 * Turns any monitor size into positive window dimensions.
 */
#include "overlay/platform/window.h"

namespace overlay {

ScreenSize chooseWindowSize(ScreenSize monitor) {
  // One bad side replaces both: 1920x0 gives 1280x720.
  if (monitor.width <= 0 || monitor.height <= 0) return {1280, 720};
  return monitor;
}

}  // namespace overlay
