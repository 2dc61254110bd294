// Windows form of the work-area watch: SPI_GETWORKAREA, the primary
// monitor's area outside the taskbar and docked toolbars, in physical
// pixels (the window layer makes the process DPI-aware first). Windows
// announces a moved or resized taskbar with WM_SETTINGCHANGE and a new
// monitor setup with WM_DISPLAYCHANGE; both are broadcast to top-level
// windows only, so the watch keeps a hidden one of its own to hear them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "overlay/platform/work_area.h"

namespace overlay {
namespace {

constexpr wchar_t kClassName[] = L"GloamfinKidsArenaWorkArea";

class win32WorkArea final : public WorkAreaWatch {
 public:
  ~win32WorkArea() override {
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  bool open() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &win32WorkArea::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return false;
    // Never shown: a top-level window only to receive the broadcasts.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance, nullptr);
    if (!hwnd_) return false;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
  }

  PixelRect Current() override {
    // Broadcasts are sent messages: any peek on this thread delivers them.
    MSG message;
    while (PeekMessageW(&message, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (stale_) {
      RECT free{};
      area_ = SystemParametersInfoW(SPI_GETWORKAREA, 0, &free, 0)
                  ? PixelRect{free.left, free.top, free.right - free.left, free.bottom - free.top}
                  : PixelRect{};
      stale_ = false;
    }
    return area_;
  }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETTINGCHANGE || message == WM_DISPLAYCHANGE) {
      if (auto* self = reinterpret_cast<win32WorkArea*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        self->stale_ = true;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND hwnd_ = nullptr;
  bool stale_ = true;
  PixelRect area_;
};

}  // namespace

std::unique_ptr<WorkAreaWatch> WatchWorkArea() {
  auto watch = std::make_unique<win32WorkArea>();
  if (!watch->open()) return nullptr;
  return watch;
}

}  // namespace overlay
