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

}  // namespace overlay
