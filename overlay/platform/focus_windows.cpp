// Windows form of the focus guard and the mouse reader.
//
// The user-interface procedures come from "user32.dll", loaded on first use
// and resolved by name at run time, so the program has no link-time
// dependency on it. A procedure that cannot be resolved makes its caller
// fail softly, as when the system reports failure.
#include <windows.h>

#include <cstdint>
#include <string>

#include "overlay/platform/focus.h"
#include "types/utf8.h"

namespace overlay {
namespace {

// Extended window styles (GWL_EXSTYLE and the WS_EX_* bits).
constexpr int gwlExStyle = -20;
constexpr intptr_t wsExNoActivate = 0x08000000;
constexpr intptr_t wsExToolWindow = 0x00000080;
constexpr intptr_t wsExTransparent = 0x00000020;
constexpr int vkLeftButton = 1;

struct winPoint {
  int32_t X;
  int32_t Y;
};

using getForegroundFn = uintptr_t(WINAPI*)();
using setForegroundFn = int(WINAPI*)(uintptr_t);
using findWindowWFn = uintptr_t(WINAPI*)(const wchar_t*, const wchar_t*);
using getWindowLongPtrFn = intptr_t(WINAPI*)(uintptr_t, int);
using setWindowLongPtrFn = intptr_t(WINAPI*)(uintptr_t, int, intptr_t);
using getCursorPosFn = int(WINAPI*)(winPoint*);
using getAsyncKeyStateFn = int16_t(WINAPI*)(int);

struct user32Procs {
  getForegroundFn procGetForeground = nullptr;
  setForegroundFn procSetForeground = nullptr;
  findWindowWFn procFindWindowW = nullptr;
  getWindowLongPtrFn procGetWindowLongPtr = nullptr;
  setWindowLongPtrFn procSetWindowLongPtr = nullptr;
  getCursorPosFn procGetCursorPos = nullptr;
  getAsyncKeyStateFn procGetAsyncKeyState = nullptr;
};

template <class Fn>
Fn resolve(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const user32Procs& user32() {
  static const user32Procs procs = [] {
    HMODULE module = LoadLibraryW(L"user32.dll");
    user32Procs p;
    p.procGetForeground = resolve<getForegroundFn>(module, "GetForegroundWindow");
    p.procSetForeground = resolve<setForegroundFn>(module, "SetForegroundWindow");
    p.procFindWindowW = resolve<findWindowWFn>(module, "FindWindowW");
    p.procGetWindowLongPtr = resolve<getWindowLongPtrFn>(module, "GetWindowLongPtrW");
    p.procSetWindowLongPtr = resolve<setWindowLongPtrFn>(module, "SetWindowLongPtrW");
    p.procGetCursorPos = resolve<getCursorPosFn>(module, "GetCursorPos");
    p.procGetAsyncKeyState = resolve<getAsyncKeyStateFn>(module, "GetAsyncKeyState");
    return p;
  }();
  return procs;
}

// UTF-8 to zero-terminated UTF-16; false for a NUL or malformed input.
bool toUTF16(std::string_view text, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\0') return false;
    uint32_t code = types::DecodeUtf8(text, i);
    if (code == types::utf8Invalid) return false;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
  }
  return true;
}

}  // namespace

uintptr_t capturePrevFocus() {
  const auto& procs = user32();
  return procs.procGetForeground ? procs.procGetForeground() : 0;
}

void enforceNoFocus(uintptr_t prevFocus, std::string_view title) {
  const auto& procs = user32();
  std::wstring wideTitle;
  if (toUTF16(title, wideTitle) && procs.procFindWindowW) {
    uintptr_t hwnd = procs.procFindWindowW(nullptr, wideTitle.c_str());
    if (hwnd != 0 && procs.procGetWindowLongPtr && procs.procSetWindowLongPtr) {
      intptr_t exStyle = procs.procGetWindowLongPtr(hwnd, gwlExStyle);
      intptr_t newStyle = exStyle | wsExNoActivate | wsExToolWindow | wsExTransparent;
      procs.procSetWindowLongPtr(hwnd, gwlExStyle, newStyle);
    }
  }
  if (prevFocus != 0 && procs.procSetForeground) procs.procSetForeground(prevFocus);
}

LeftClick getLeftClickPos() {
  const auto& procs = user32();
  if (!procs.procGetCursorPos || !procs.procGetAsyncKeyState) return {};
  winPoint point{};
  if (procs.procGetCursorPos(&point) == 0) return {};
  if (procs.procGetAsyncKeyState(vkLeftButton) & 0x8000) return {point.X, point.Y, true};
  return {};
}

}  // namespace overlay
