// The overlay's window: a borderless, always-on-top, input-transparent
// window covering the monitor, showing frames from a premultiplied ARGB32
// pixel buffer. window_x11.cpp implements it on Xlib.
//
// Thread: create, present and poll on one thread (the frame loop's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace overlay {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The window covers the monitor, whatever its size, so that every corner of
// the arena (the house stands in one) is on the screen; the arena is scaled
// to the window. A monitor of unknown size (0 by 0) gets the 1280 by 720
// window the arena was designed for.
ScreenSize chooseWindowSize(ScreenSize monitor);

// Size of the monitor the window will open on, read before the window
// exists; 0 by 0 when it cannot be told.
ScreenSize queryMonitorSize();

struct WindowSettings {
  ScreenSize size;
  std::string title;
};

// A premultiplied ARGB32 image the frame is drawn into (byte order as
// cairo's ARGB32 on this machine: one native-endian 32-bit word a pixel).
struct FrameBuffer {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

// Which parts of the frame hold drawing: one byte a square of `side`
// pixels (non-zero: drawn on), `columns` by `rows`, row by row.
struct DrawnSquares {
  const uint8_t* marks = nullptr;
  int side = 0;
  int columns = 0;
  int rows = 0;
};

// A rectangle of the frame in pixels: left, top, width, height.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Calls `run` with each row's runs of marked squares, cut to a frame of
// `width` by `height`: rows top to bottom, runs left to right.
void forEachMarkedRun(const DrawnSquares& squares, int width, int height,
                      const std::function<void(const PixelRect&)>& run);

// The marked squares as few rectangles: each row's runs of marked squares,
// a run just like the one below it in the row above extending that one;
// cut to a frame of `width` by `height`. Sorted by top, then left.
std::vector<PixelRect> rectanglesOf(const DrawnSquares& squares, int width, int height);

enum class WindowStatus {
  open,
  closed,          // the window was destroyed
  connectionLost,  // the window system went away
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;

  // The buffer the next frame is drawn into; valid for the window's life.
  virtual FrameBuffer Frame() = 0;
  // Shows the buffer's contents; returns once the window system has them.
  virtual void Present() = 0;
  // The same, where only the given parts changed since the last present;
  // a window system that cannot take parts shows the whole buffer.
  virtual void PresentParts(const std::vector<PixelRect>& /*changed*/) { Present(); }
  // The pixels the last present handed to the window system, for the
  // stats, where that is not the parts it was given (Windows takes one box
  // round what changed); negative where it is.
  virtual double HandedOverPixels() const { return -1; }
  // Handles pending window-system events without waiting.
  virtual WindowStatus Poll() = 0;
  // Puts the window back above any window opened since.
  virtual void Raise() = 0;
  // Tells which squares the next Present shows drawing in. A window system
  // that cannot show transparent pixels (X11 without a compositor) lets the
  // desktop show through everywhere else; others need not use it.
  virtual void ShowOnly(const DrawnSquares& /*drawn*/) {}
  // The desktop's size for text and shapes: 1.0 at 96 dpi, 2.0 at 192.
  virtual double uiScale() const { return 1.0; }
};

// Opens the window at the desktop origin and maps it; null when the
// window system is unreachable or lacks a 32-bit ARGB visual. `error`
// receives the reason.
std::unique_ptr<OverlayWindow> OpenOverlayWindow(const WindowSettings& settings,
                                                 std::string* error);

}  // namespace overlay
