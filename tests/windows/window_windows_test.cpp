// The Windows window layer, driven as the frame loop drives it, with a real
// window under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "overlay/platform/window.h"

namespace overlay {
namespace {

constexpr char kTitle[] = "Gloamfin Kids Arena window test";

HWND testWindow() { return FindWindowA(nullptr, kTitle); }

TEST(WindowsWindowTest, MonitorSizeIsInPhysicalPixels) {
  // The private X server under Wine is 1920x1080; a DPI-unaware process on
  // a scaled monitor would see less.
  const ScreenSize monitor = queryMonitorSize();
  EXPECT_EQ(monitor, (ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  EXPECT_GT(monitor.width, 0);
  EXPECT_GT(monitor.height, 0);
}

TEST(WindowsWindowTest, OverlayStylesAtTheOriginAndATopDownBuffer) {
  std::string error;
  auto window = OpenOverlayWindow({{640, 360}, kTitle}, &error);
  ASSERT_NE(window, nullptr) << error;
  HWND hwnd = testWindow();
  ASSERT_NE(hwnd, nullptr);

  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  for (const auto& [flag, name] : {std::pair<LONG_PTR, const char*>{WS_EX_LAYERED, "layered"},
                                   {WS_EX_TRANSPARENT, "transparent"},
                                   {WS_EX_TOPMOST, "topmost"},
                                   {WS_EX_TOOLWINDOW, "tool window"},
                                   {WS_EX_NOACTIVATE, "no-activate"}}) {
    EXPECT_NE(ex & flag, 0) << name;
  }
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_POPUP, 0);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // Shown without taking the focus from the user's window.
  EXPECT_NE(GetForegroundWindow(), hwnd);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 360);
  // Text and shapes follow the monitor's dots per inch (96 is 1.0).
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_DOUBLE_EQ(window->uiScale(), GetDeviceCaps(screen, LOGPIXELSX) / 96.0);
  ReleaseDC(nullptr, screen);

  const FrameBuffer frame = window->Frame();
  ASSERT_NE(frame.pixels, nullptr);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 360);
  EXPECT_EQ(frame.stride, 640 * 4);
  // Starts fully transparent; a drawn frame is accepted.
  EXPECT_EQ(frame.pixels[0], 0);
  EXPECT_EQ(frame.pixels[frame.stride * frame.height - 1], 0);
  std::memset(frame.pixels, 0x80, static_cast<size_t>(frame.stride) * 10);
  window->Present();
  window->Raise();
  EXPECT_EQ(window->Poll(), WindowStatus::open);
}

// The screen's pixel at (x, y), once it is `want` (the X server shows a
// present a moment after it was handed over); what it is after a second
// otherwise.
COLORREF screenPixelOnceItIs(int x, int y, COLORREF want) {
  HDC screen = GetDC(nullptr);
  COLORREF seen = CLR_INVALID;
  for (int attempt = 0; attempt < 100; ++attempt) {
    seen = GetPixel(screen, x, y);
    if (seen == want) break;
    Sleep(10);
  }
  ReleaseDC(nullptr, screen);
  return seen;
}

void fillSquare(const FrameBuffer& frame, int left, int top, int side, uint32_t pixel) {
  for (int y = top; y < top + side; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(frame.pixels + static_cast<size_t>(y) * frame.stride);
    std::fill(row + left, row + left + side, pixel);
  }
}

// A square moved within one part: the window is handed only the box round
// the pixels that changed, and shows the square at its new place and the
// desktop at its old one.
TEST(WindowsWindowTest, AMovedSquareLeavesNothingBehind) {
  HDC screen = GetDC(nullptr);
  const COLORREF desktopAtOld = GetPixel(screen, 15, 15), desktopAtNew = GetPixel(screen, 105, 15);
  ReleaseDC(nullptr, screen);
  std::string error;
  auto window = OpenOverlayWindow({{200, 100}, kTitle}, &error);
  ASSERT_NE(window, nullptr) << error;
  const FrameBuffer frame = window->Frame();
  const std::vector<PixelRect> whole = {{0, 0, 200, 100}};
  fillSquare(frame, 10, 10, 10, 0xffff0000u);  // opaque red
  window->PresentParts(whole);
  EXPECT_EQ(window->HandedOverPixels(), 100.0);
  EXPECT_EQ(screenPixelOnceItIs(15, 15, RGB(255, 0, 0)), RGB(255, 0, 0));

  fillSquare(frame, 10, 10, 10, 0);
  fillSquare(frame, 100, 10, 10, 0xffff0000u);
  window->PresentParts(whole);
  EXPECT_EQ(window->HandedOverPixels(), 100.0 * 10);  // x 10..110, y 10..20
  EXPECT_EQ(screenPixelOnceItIs(105, 15, RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(screenPixelOnceItIs(15, 15, desktopAtOld), desktopAtOld);
  EXPECT_NE(desktopAtNew, RGB(255, 0, 0));

  // The same frame again: nothing to hand over.
  window->PresentParts(whole);
  EXPECT_EQ(window->HandedOverPixels(), 0.0);
}

TEST(WindowsWindowTest, ClosedWindowEndsTheLoop) {
  std::string error;
  auto window = OpenOverlayWindow({{320, 200}, kTitle}, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_EQ(window->Poll(), WindowStatus::open);
  // As the desktop (or another program) closes it.
  ASSERT_TRUE(PostMessageW(testWindow(), WM_CLOSE, 0, 0));
  WindowStatus status = WindowStatus::open;
  for (int attempt = 0; attempt < 500 && status == WindowStatus::open; ++attempt) {
    status = window->Poll();
    if (status == WindowStatus::open) Sleep(10);
  }
  EXPECT_EQ(status, WindowStatus::closed);
  EXPECT_EQ(testWindow(), nullptr);
  // Further use of a closed window is harmless.
  window->Present();
  window->Raise();
  EXPECT_EQ(window->Poll(), WindowStatus::closed);
}

// Not a pass/fail figure: prints the present time at the usual monitor size,
// for a frame changed in every row and for one changed in a single pixel
// (what the window system costs whatever the dirty rectangle).
TEST(WindowsWindowTest, ReportsPresentTimeAt1080p) {
  std::string error;
  auto window = OpenOverlayWindow({{1920, 1080}, kTitle}, &error);
  ASSERT_NE(window, nullptr) << error;
  const FrameBuffer frame = window->Frame();
  const std::vector<PixelRect> whole = {{0, 0, frame.width, frame.height}};
  const auto report = [&](const char* what, const auto& change) {
    constexpr int presents = 60;
    double total = 0;
    double worst = 0;
    for (int index = 0; index < presents; ++index) {
      change(index);
      const auto begin = std::chrono::steady_clock::now();
      window->PresentParts(whole);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count();
      total += ms;
      worst = std::max(worst, ms);
      window->Poll();
    }
    std::printf("present 1920x1080, %s: mean %.2f ms, worst %.2f ms over %d frames\n", what,
                total / presents, worst, presents);
    return total / presents;
  };
  const double every = report("every row changed", [&](int index) {
    std::memset(frame.pixels, 0x40 + index, static_cast<size_t>(frame.stride) * frame.height);
  });
  const double one = report("one pixel changed", [&](int index) {
    frame.pixels[static_cast<size_t>(frame.stride) * 540 + 960 * 4 + 3] =
        static_cast<uint8_t>(index);
  });
  RecordProperty("present_mean_ms", std::to_string(every));
  RecordProperty("present_one_pixel_mean_ms", std::to_string(one));
}

}  // namespace
}  // namespace overlay
