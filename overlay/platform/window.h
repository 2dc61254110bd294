// The overlay's window: a borderless, always-on-top, input-transparent
// window covering the monitor, showing frames from a premultiplied ARGB32
// pixel buffer. window_x11.cpp implements it on Xlib.
//
// Thread: create, present and poll on one thread (the frame loop's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace overlay {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// Monitors below 800 by 600 (or of unknown size, 0 by 0) get the 1280 by
// 720 window the arena was designed for.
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
  // Handles pending window-system events without waiting.
  virtual WindowStatus Poll() = 0;
  // Puts the window back above any window opened since.
  virtual void Raise() = 0;
};

// Opens the window at the desktop origin and maps it; null when the
// window system is unreachable or lacks a 32-bit ARGB visual. `error`
// receives the reason.
std::unique_ptr<OverlayWindow> OpenOverlayWindow(const WindowSettings& settings, std::string* error);

}  // namespace overlay
