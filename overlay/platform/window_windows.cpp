// Windows form of the overlay window.
//
// A layered popup window: per-pixel alpha lets the desktop show through
// undrawn pixels without any compositor of ours. Its extended styles are set
// at creation: topmost, a tool window (no taskbar button, no Alt+Tab entry),
// never activated, and transparent to the mouse, so clicks reach the windows
// below. Frames are drawn into a top-down 32-bit DIB section, whose
// premultiplied BGRA bytes are exactly cairo's ARGB32 on this CPU, and shown
// with UpdateLayeredWindowIndirect, which is told what changed: the box
// round the pixels that differ from the frame it holds.
//
// The process is DPI-aware, so the monitor's size and the window are in
// physical pixels and Windows never stretches the frame.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "overlay/platform/pixel_changes.h"
#include "overlay/platform/window.h"

namespace overlay {
namespace {

constexpr wchar_t kClassName[] = L"GloamfinKidsArenaOverlay";
constexpr DWORD kExStyle =
    WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;

// Once per process, before any window or size is read.
void declareDpiAware() {
  static const bool declared = [] {
    using setContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto setContext = user32 ? reinterpret_cast<setContextFn>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                             : nullptr;
    // Per-monitor v2 (Windows 10 1703 and later); else system-wide awareness.
    if (setContext && setContext(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return true;
    return SetProcessDPIAware() != FALSE;
  }();
  (void)declared;
}

std::wstring wideOf(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string lastErrorText(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

class win32Window final : public OverlayWindow {
 public:
  ~win32Window() override { release(); }

  bool open(const WindowSettings& settings, std::string* error);

  FrameBuffer Frame() override {
    return {static_cast<uint8_t*>(bits_), width_, height_, width_ * 4};
  }

  void Present() override { PresentParts({{0, 0, width_, height_}}); }

  // Windows takes one dirty rectangle and blends all of it into the
  // desktop's picture of the window (Wine 8 also copies the whole window
  // twice a call, whatever the rectangle): the box round the pixels that
  // differ from the frame the window holds, nothing when none do.
  void PresentParts(const std::vector<PixelRect>& changed) override {
    handedOver_ = 0;
    if (destroyed_ || changed.empty()) return;
    // GDI may still hold drawing of its own; the DIB's bytes must be final.
    GdiFlush();
    const FrameBuffer frame = Frame();
    PixelRect box{0, 0, width_, height_};
    if (shownKnown_) {
      box = takeChangedBox(frame, shown_.data(), changed);
      if (box.w == 0) return;
    } else {
      std::memcpy(shown_.data(), frame.pixels, shown_.size() * sizeof(shown_[0]));
    }
    RECT dirty{box.x, box.y, box.x + box.w, box.y + box.h};
    POINT origin{0, 0};
    SIZE size{width_, height_};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &origin;
    info.psize = &size;
    info.hdcSrc = memoryDC_;
    info.pptSrc = &origin;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &dirty;
    // A refused update leaves the window's frame unknown: send all of the next.
    shownKnown_ = UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
    handedOver_ = static_cast<double>(box.w) * box.h;
  }

  double HandedOverPixels() const override { return handedOver_; }

  WindowStatus Poll() override {
    MSG message;
    while (!destroyed_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        destroyed_ = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return destroyed_ ? WindowStatus::closed : WindowStatus::open;
  }

  double uiScale() const override { return uiScale_; }

  void Raise() override {
    if (destroyed_) return;
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }

 private:
  static double readUiScale(HWND hwnd);
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool createBuffer(std::string* error);
  void release();

  HWND hwnd_ = nullptr;
  HDC memoryDC_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  void* bits_ = nullptr;
  // The frame the window holds, as last handed to it.
  std::vector<uint32_t> shown_;
  bool shownKnown_ = false;
  double handedOver_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool destroyed_ = false;
  double uiScale_ = 1.0;
};

// The window's monitor's dots per inch over Windows' 96; the whole screen's
// before Windows 10 1607, which lacks the per-window query.
double win32Window::readUiScale(HWND hwnd) {
  using dpiForWindowFn = UINT(WINAPI*)(HWND);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto dpiForWindow = user32 ? reinterpret_cast<dpiForWindowFn>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "GetDpiForWindow")))
                             : nullptr;
  UINT dpi = dpiForWindow ? dpiForWindow(hwnd) : 0;
  if (dpi == 0) {
    if (HDC screen = GetDC(nullptr)) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

LRESULT CALLBACK win32Window::windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_DESTROY:
      if (self) {
        self->destroyed_ = true;
        self->hwnd_ = nullptr;
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool win32Window::createBuffer(std::string* error) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // negative: rows top-down, as cairo draws them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  memoryDC_ = CreateCompatibleDC(nullptr);
  if (!memoryDC_) {
    *error = lastErrorText("CreateCompatibleDC");
    return false;
  }
  bitmap_ = CreateDIBSection(memoryDC_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  if (!bitmap_ || !bits_) {
    *error = lastErrorText("CreateDIBSection");
    return false;
  }
  previousBitmap_ = SelectObject(memoryDC_, bitmap_);
  shown_.assign(static_cast<size_t>(width_) * height_, 0);
  // A DIB section starts zeroed: fully transparent.
  return true;
}

bool win32Window::open(const WindowSettings& settings, std::string* error) {
  declareDpiAware();
  width_ = settings.size.width;
  height_ = settings.size.height;
  HINSTANCE instance = GetModuleHandleW(nullptr);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &win32Window::windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *error = lastErrorText("RegisterClassExW");
    return false;
  }
  if (!createBuffer(error)) return false;

  const std::wstring title = wideOf(settings.title);
  hwnd_ = CreateWindowExW(kExStyle, kClassName, title.c_str(), WS_POPUP, 0, 0, width_, height_,
                          nullptr, nullptr, instance, nullptr);
  if (!hwnd_) {
    *error = lastErrorText("CreateWindowExW");
    return false;
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  uiScale_ = readUiScale(hwnd_);
  // The first (empty) frame before the window shows, so nothing flashes.
  Present();
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  Raise();
  return true;
}

void win32Window::release() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  if (memoryDC_) {
    if (previousBitmap_) SelectObject(memoryDC_, previousBitmap_);
    DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
  }
  if (bitmap_) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
}

}  // namespace

ScreenSize queryMonitorSize() {
  declareDpiAware();
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::unique_ptr<OverlayWindow> OpenOverlayWindow(const WindowSettings& settings,
                                                 std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  auto window = std::make_unique<win32Window>();
  if (!window->open(settings, error)) return nullptr;
  return window;
}

}  // namespace overlay
