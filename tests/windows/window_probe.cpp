// Looks at a window from outside, as another program on the desktop would.
//   window_probe wait TITLE SECONDS   prints the window's styles once it is shown
//   window_probe close TITLE          asks the window to close
// Exits 0 when the window was found, 1 when not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND findWindow(const char* title) { return FindWindowA(nullptr, title); }

void printStyles(HWND window) {
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf(
      "layered=%d transparent=%d topmost=%d toolwindow=%d noactivate=%d popup=%d visible=%d "
      "rect=%ld,%ld,%ld,%ld\n",
      (ex & WS_EX_LAYERED) != 0, (ex & WS_EX_TRANSPARENT) != 0, (ex & WS_EX_TOPMOST) != 0,
      (ex & WS_EX_TOOLWINDOW) != 0, (ex & WS_EX_NOACTIVATE) != 0, (style & WS_POPUP) != 0,
      IsWindowVisible(window) != 0, rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_probe wait TITLE SECONDS | close TITLE\n");
    return 2;
  }
  const std::string action = argv[1];
  const char* title = argv[2];
  if (action == "close") {
    HWND window = findWindow(title);
    if (!window) return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
  for (int waited = 0;; ++waited) {
    HWND window = findWindow(title);
    if (window && IsWindowVisible(window)) {
      printStyles(window);
      return 0;
    }
    if (waited >= seconds * 10) break;
    Sleep(100);
  }
  std::printf("no window titled \"%s\"\n", title);
  return 1;
}
