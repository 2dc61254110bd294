// X11 form of the work-area watch: _NET_WORKAREA on the root window, which
// window managers keep as one x, y, width, height per virtual desktop; the
// current desktop's (_NET_CURRENT_DESKTOP) counts. A connection of its own
// selects the root's property changes, so a panel that appears, moves or
// goes is followed at the next frame with no request sent meanwhile.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "overlay/platform/work_area.h"
#include "overlay/platform/x11_errors.h"

namespace overlay {
namespace {

class x11WorkArea final : public WorkAreaWatch {
 public:
  explicit x11WorkArea(Display* dpy)
      : dpy_(dpy),
        root_(DefaultRootWindow(dpy)),
        workArea_(XInternAtom(dpy, "_NET_WORKAREA", False)),
        currentDesktop_(XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False)) {
    watchX11Connection(dpy_);
    XSelectInput(dpy_, root_, PropertyChangeMask);
  }
  ~x11WorkArea() override { XCloseDisplay(dpy_); }

  PixelRect Current() override {
    while (XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == PropertyNotify &&
          (event.xproperty.atom == workArea_ || event.xproperty.atom == currentDesktop_)) {
        stale_ = true;
      }
    }
    if (stale_) {
      area_ = read();
      stale_ = false;
    }
    return area_;
  }

 private:
  // The CARDINAL values of a root property; false when it is unset.
  bool cardinals(Atom property, long most, unsigned long& count, long*& values) {
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    values = nullptr;
    count = 0;
    if (XGetWindowProperty(dpy_, root_, property, 0, most, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        type != XA_CARDINAL || format != 32) {
      if (data) XFree(data);
      return false;
    }
    // Xlib hands 32-bit properties over as longs.
    values = reinterpret_cast<long*>(data);
    return true;
  }

  PixelRect read() {
    unsigned long count = 0;
    long* values = nullptr;
    unsigned long desktop = 0;
    if (cardinals(currentDesktop_, 1, count, values) && count == 1)
      desktop = static_cast<unsigned long>(values[0]);
    if (values) XFree(values);

    // Up to 64 desktops' worth; a desktop past the list takes the first.
    PixelRect area;
    if (cardinals(workArea_, 4 * 64, count, values) && count >= 4) {
      if (4 * desktop + 4 > count) desktop = 0;
      const long* at = values + 4 * desktop;
      area = {static_cast<int>(at[0]), static_cast<int>(at[1]), static_cast<int>(at[2]),
              static_cast<int>(at[3])};
    }
    if (values) XFree(values);
    return area;
  }

  Display* dpy_;
  Window root_;
  Atom workArea_, currentDesktop_;
  bool stale_ = true;
  PixelRect area_;
};

}  // namespace

std::unique_ptr<WorkAreaWatch> WatchWorkArea() {
  Display* dpy = OpenX11Display();
  if (!dpy) return nullptr;
  return std::make_unique<x11WorkArea>(dpy);
}

}  // namespace overlay
