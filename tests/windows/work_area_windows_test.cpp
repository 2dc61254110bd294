// The Windows work-area watch with Wine's real SystemParametersInfo: the
// area outside the taskbar, kept until Windows announces a change and read
// again once it has.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "overlay/platform/work_area.h"

namespace overlay {
namespace {

PixelRect rectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

TEST(WindowsWorkAreaTest, IsTheAreaOutsideTheTaskbarReadAgainWhenWindowsAnnouncesAChange) {
  auto watch = WatchWorkArea();
  ASSERT_NE(watch, nullptr);
  RECT before{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &before, 0));
  EXPECT_EQ(watch->Current(), rectOf(before));
  EXPECT_GT(watch->Current().w, 0);

  // A 48-pixel taskbar along the bottom. Set quietly, the watch keeps what
  // it read: it asks again only when told.
  const RECT taskbar{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 48};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, const_cast<RECT*>(&taskbar), 0));
  EXPECT_EQ(watch->Current(), rectOf(before));
  // Announced as Windows does for a moved or resized taskbar (Wine's own
  // SPIF_SENDCHANGE announces nothing for this setting).
  auto announce = [] {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, SMTO_ABORTIFHUNG,
                        2000, &answer);
  };
  announce();
  EXPECT_EQ(watch->Current(), rectOf(taskbar));

  // Back as it was, and followed again.
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &before, 0));
  announce();
  EXPECT_EQ(watch->Current(), rectOf(before));
}

}  // namespace
}  // namespace overlay
