// X11 form of the overlay window.
//
// The window sits on a 32-bit ARGB visual so that undrawn (transparent)
// pixels let the desktop show through under a compositor. It is
// override-redirect: no window manager frames it, focuses it or lists it in
// a taskbar, which is the usual form of an X11 overlay; the price is that
// nothing keeps it on top, so the frame loop raises it now and then. An
// empty input shape passes every pointer event to the windows below.
// Frames are copied to the server through shared memory when the server is
// local (about 1.3 ms for 1920x1080), else with a plain XPutImage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <vector>

#include "overlay/platform/window.h"
#include "overlay/platform/x11_errors.h"

namespace overlay {
namespace {

class x11Window final : public OverlayWindow {
 public:
  ~x11Window() override { release(); }

  bool open(const WindowSettings& settings, std::string* error);

  FrameBuffer Frame() override {
    return {reinterpret_cast<uint8_t*>(image_->data), image_->width, image_->height,
            image_->bytes_per_line};
  }

  void Present() override {
    if (lost_) return;
    if (usingShm_) {
      XShmPutImage(dpy_, win_, gc_, image_, 0, 0, 0, 0, image_->width, image_->height, False);
    } else {
      XPutImage(dpy_, win_, gc_, image_, 0, 0, 0, 0, image_->width, image_->height);
    }
    // The server reads the shared pixels asynchronously; wait until it has
    // them before the next frame is drawn over them.
    XSync(dpy_, False);
  }

  WindowStatus Poll() override {
    while (!lost_ && !destroyed_ && XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == win_) destroyed_ = true;
    }
    if (lost_) return WindowStatus::connectionLost;
    return destroyed_ ? WindowStatus::closed : WindowStatus::open;
  }

  void Raise() override {
    if (lost_ || destroyed_) return;
    XRaiseWindow(dpy_, win_);
    XFlush(dpy_);
  }

 private:
  void setTitle(const std::string& title);
  void setStates();
  bool attachSharedImage(Visual* visual, int width, int height);
  void createPlainImage(Visual* visual, int width, int height);
  void release();

  Display* dpy_ = nullptr;
  bool lost_ = false;
  bool destroyed_ = false;
  Window win_ = 0;
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  bool usingShm_ = false;
  XShmSegmentInfo shm_{};
  std::vector<uint8_t> plainPixels_;
};

bool x11Window::open(const WindowSettings& settings, std::string* error) {
  auto fail = [&](const char* reason) {
    if (error) *error = reason;
    return false;
  };
  dpy_ = OpenX11Display();
  if (!dpy_) return fail("cannot connect to the X server");
  watchX11Connection(dpy_, &lost_);

  int screen = DefaultScreen(dpy_);
  XVisualInfo visualInfo{};
  if (!XMatchVisualInfo(dpy_, screen, 32, TrueColor, &visualInfo)) return fail("no 32-bit ARGB visual");
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(dpy_, &eventBase, &errorBase)) return fail("no XFixes extension");

  Window root = RootWindow(dpy_, screen);
  colormap_ = XCreateColormap(dpy_, root, visualInfo.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.override_redirect = True;
  attributes.event_mask = StructureNotifyMask;
  win_ = XCreateWindow(dpy_, root, 0, 0, settings.size.width, settings.size.height, 0, 32, InputOutput,
                       visualInfo.visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask,
                       &attributes);
  setTitle(settings.title);
  setStates();

  XserverRegion empty = XFixesCreateRegion(dpy_, nullptr, 0);
  XFixesSetWindowShapeRegion(dpy_, win_, ShapeInput, 0, 0, empty);
  XFixesDestroyRegion(dpy_, empty);

  gc_ = XCreateGC(dpy_, win_, 0, nullptr);
  if (!attachSharedImage(visualInfo.visual, settings.size.width, settings.size.height)) {
    createPlainImage(visualInfo.visual, settings.size.width, settings.size.height);
  }
  if (!image_) return fail("cannot create the frame image");

  XMapRaised(dpy_, win_);
  XSync(dpy_, False);
  if (lost_) return fail("lost the X server while opening the window");
  return true;
}

void x11Window::setTitle(const std::string& title) {
  XStoreName(dpy_, win_, title.c_str());
  XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XClassHint classHint{};
  std::string instance = "overlay";
  classHint.res_name = instance.data();
  classHint.res_class = const_cast<char*>(title.c_str());
  XSetClassHint(dpy_, win_, &classHint);
}

// Hints for compositors and panels; the window manager itself never sees
// an override-redirect window.
void x11Window::setStates() {
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(dpy_, win_, &hints);
  Atom states[] = {
      XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False),
      XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False),
      XInternAtom(dpy_, "_NET_WM_STATE_SKIP_PAGER", False),
  };
  XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), 3);
}

bool x11Window::attachSharedImage(Visual* visual, int width, int height) {
  if (!XShmQueryExtension(dpy_)) return false;
  XImage* image = XShmCreateImage(dpy_, visual, 32, ZPixmap, nullptr, &shm_, width, height);
  if (!image) return false;
  shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (shm_.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  shm_.shmaddr = image->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
  shm_.readOnly = False;
  bool attached = shm_.shmaddr != reinterpret_cast<char*>(-1);
  if (attached) {
    takeX11Error();
    XShmAttach(dpy_, &shm_);
    // A remote server cannot reach our memory; it answers with an error.
    XSync(dpy_, False);
    attached = takeX11Error() == 0 && !lost_;
  }
  // Marked for removal now so the segment goes away with the process.
  shmctl(shm_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    shm_ = {};
    return false;
  }
  std::memset(image->data, 0, static_cast<size_t>(image->bytes_per_line) * height);
  image_ = image;
  usingShm_ = true;
  return true;
}

void x11Window::createPlainImage(Visual* visual, int width, int height) {
  plainPixels_.assign(static_cast<size_t>(width) * height * 4, 0);
  image_ = XCreateImage(dpy_, visual, 32, ZPixmap, 0, reinterpret_cast<char*>(plainPixels_.data()), width, height,
                        32, width * 4);
}

void x11Window::release() {
  if (!dpy_) return;
  // After a lost connection Xlib must not be called again; the memory is
  // ours to free either way.
  if (!lost_) {
    if (usingShm_) XShmDetach(dpy_, &shm_);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (gc_) XFreeGC(dpy_, gc_);
    if (win_ && !destroyed_) XDestroyWindow(dpy_, win_);
    if (colormap_) XFreeColormap(dpy_, colormap_);
    XCloseDisplay(dpy_);
  }
  if (usingShm_) shmdt(shm_.shmaddr);
  dpy_ = nullptr;
}

}  // namespace

// The window opens at the desktop origin, so its monitor is the one that
// holds that point; with several monitors the X screen spans them all and
// its size would stretch the arena across every one.
ScreenSize queryMonitorSize() {
  Display* dpy = OpenX11Display();
  if (!dpy) return {};
  int screen = DefaultScreen(dpy);
  ScreenSize size{DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count);
    for (int i = 0; i < count; ++i) {
      const auto& monitor = monitors[i];
      if (monitor.x <= 0 && monitor.y <= 0 && monitor.x + monitor.width > 0 && monitor.y + monitor.height > 0) {
        size = {monitor.width, monitor.height};
        break;
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  XCloseDisplay(dpy);
  return size;
}

std::unique_ptr<OverlayWindow> OpenOverlayWindow(const WindowSettings& settings, std::string* error) {
  auto window = std::make_unique<x11Window>();
  if (!window->open(settings, error)) return nullptr;
  return window;
}

}  // namespace overlay
