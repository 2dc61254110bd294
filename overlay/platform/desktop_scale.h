// How large the desktop draws things, from what an X11 desktop reports.
// 96 dpi is a scale of 1. Both helpers answer 0 when they cannot tell.
#pragma once

#include <string_view>

namespace overlay {

// From the resource text of the root window (RESOURCE_MANAGER), where
// desktops put the dpi their users chose as "Xft.dpi". Taken as given.
double scaleFromXResources(std::string_view resources);

// From a monitor's width in pixels and in millimetres. Reported sizes are
// rough (a 24-inch 1080p monitor is 92 dpi), so the scale is rounded to a
// quarter and never falls below 1: an ordinary monitor stays at 1.
double scaleFromPhysicalSize(int widthPixels, int widthMillimetres);

// The display's one UI scale: the picture is laid out for 1080 lines, so
// sizes follow the window's height against that, times what the desktop
// asks beyond it. A desktop scale of 2 on a 2160-line monitor is only that
// monitor's density, which the height already holds; 1.5 on a 1080-line
// one is a real wish for larger things. Rounded to a quarter, at least 0.5
// and at most 4; a desktop scale that is not a positive number counts as 1.
double uiScaleFor(int windowHeight, double desktopScale);

}  // namespace overlay
