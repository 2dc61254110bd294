// X11 form of the overlay window.
//
// The window sits on a 32-bit ARGB visual so that undrawn (transparent)
// pixels let the desktop show through under a compositor. It is
// override-redirect: no window manager frames it, focuses it or lists it in
// a taskbar, which is the usual form of an X11 overlay; the price is that
// nothing keeps it on top. It watches the root window and raises itself as
// soon as another window is mapped or restacked, and the frame loop raises
// it now and then as well. An empty input shape passes every pointer event
// to the windows below.
//
// Without a compositor the server cannot show transparent pixels: they are
// black, and the whole desktop would go dark. The window's bounding shape is
// then cut at the pixel to the frame's ink, the pixels at least half opaque
// (InkMask), so the desktop shows everywhere else. A busy frame's outline
// is sent coarser (ShapeBands), as the server's work on a new shape grows
// with the square of its rectangles. Whether a compositor runs
// is followed through its selection (_NET_WM_CM_S<screen>), since one may
// start or stop meanwhile.
//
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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "overlay/platform/desktop_scale.h"
#include "overlay/platform/ink_mask.h"
#include "overlay/platform/window.h"
#include "overlay/platform/x11_errors.h"

namespace overlay {
namespace {

// The monitor that holds the desktop origin, where the window opens.
bool monitorAtOrigin(Display* dpy, int screen, XRRMonitorInfo& found) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase)) return false;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count);
  bool any = false;
  for (int i = 0; i < count && !any; ++i) {
    const auto& monitor = monitors[i];
    if (monitor.x <= 0 && monitor.y <= 0 && monitor.x + monitor.width > 0 &&
        monitor.y + monitor.height > 0) {
      found = monitor;
      found.outputs = nullptr;  // freed with the list
      any = true;
    }
  }
  if (monitors) XRRFreeMonitors(monitors);
  return any;
}

class x11Window final : public OverlayWindow {
 public:
  ~x11Window() override { release(); }

  bool open(const WindowSettings& settings, std::string* error);

  FrameBuffer Frame() override {
    return {reinterpret_cast<uint8_t*>(image_->data), image_->width, image_->height,
            image_->bytes_per_line};
  }

  void Present() override { PresentParts({{0, 0, image_->width, image_->height}}); }

  // Only the changed parts go to the server: a frame's copy (8 MB at
  // 1080p) costs the server as much as the whole frame's drawing here.
  void PresentParts(const std::vector<PixelRect>& changed) override {
    for (const PixelRect& part : changed) {
      if (usingShm_) {
        XShmPutImage(dpy_, win_, gc_, image_, part.x, part.y, part.x, part.y, part.w, part.h,
                     False);
      } else {
        XPutImage(dpy_, win_, gc_, image_, part.x, part.y, part.x, part.y, part.w, part.h);
      }
    }
    // The server reads the shared pixels asynchronously; wait until it has
    // them before the next frame is drawn over them.
    XSync(dpy_, False);
  }

  WindowStatus Poll() override {
    bool covered = false;
    while (!destroyed_ && XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      covered = handle(event) || covered;
    }
    if (covered) Raise();
    return destroyed_ ? WindowStatus::closed : WindowStatus::open;
  }

  void Raise() override {
    if (destroyed_) return;
    XRaiseWindow(dpy_, win_);
    XFlush(dpy_);
  }

  void ShowOnly(const DrawnSquares& drawn) override;

  double uiScale() const override { return uiScale_; }

 private:
  void setTitle(const std::string& title);
  void setStates();
  bool attachSharedImage(Visual* visual, int width, int height);
  void createPlainImage(Visual* visual, int width, int height);
  void release();
  // True when the event shows another window mapped or restacked, which
  // may now cover this one.
  bool handle(const XEvent& event);
  void followCompositor();
  bool takeInk(const DrawnSquares& drawn);
  void rememberDrawn(const DrawnSquares& drawn);
  void sendShape();
  static double readUiScale(Display* dpy, int screen);

  Display* dpy_ = nullptr;
  bool destroyed_ = false;
  Window root_ = 0;
  Window win_ = 0;
  int fixesEventBase_ = 0;
  Atom compositorSelection_ = None;
  bool composited_ = false;
  // Set while the window is cut to the ink; else the whole window shows.
  std::unique_ptr<InkMask> ink_;
  ShapeBands bands_{kShapeBudget};
  // The squares the frame on screen drew in, which the next frame wipes
  // (all of them while unknown), and those of them the new frame did not
  // draw in, a scratch of ShowOnly.
  std::vector<uint8_t> drawnOnScreen_, wipedSquares_;
  bool allDrawnOnScreen_ = false;
  int squareSide_ = 0, squareColumns_ = 0, squareRows_ = 0;
  std::vector<XRectangle> shapeRects_;  // scratch of sendShape
  double uiScale_ = 1.0;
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
  watchX11Connection(dpy_);

  int screen = DefaultScreen(dpy_);
  XVisualInfo visualInfo{};
  if (!XMatchVisualInfo(dpy_, screen, 32, TrueColor, &visualInfo))
    return fail("no 32-bit ARGB visual");
  int errorBase = 0;
  if (!XFixesQueryExtension(dpy_, &fixesEventBase_, &errorBase)) return fail("no XFixes extension");
  int shapeEventBase = 0;
  if (!XShapeQueryExtension(dpy_, &shapeEventBase, &errorBase)) return fail("no SHAPE extension");
  uiScale_ = readUiScale(dpy_, screen);

  Window root = RootWindow(dpy_, screen);
  root_ = root;
  colormap_ = XCreateColormap(dpy_, root, visualInfo.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.override_redirect = True;
  attributes.event_mask = StructureNotifyMask;
  win_ = XCreateWindow(dpy_, root, 0, 0, settings.size.width, settings.size.height, 0, 32,
                       InputOutput, visualInfo.visual,
                       CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask,
                       &attributes);
  setTitle(settings.title);
  setStates();

  XserverRegion empty = XFixesCreateRegion(dpy_, nullptr, 0);
  XFixesSetWindowShapeRegion(dpy_, win_, ShapeInput, 0, 0, empty);
  XFixesDestroyRegion(dpy_, empty);

  char selection[32];
  std::snprintf(selection, sizeof selection, "_NET_WM_CM_S%d", screen);
  compositorSelection_ = XInternAtom(dpy_, selection, False);
  XFixesSelectSelectionInput(dpy_, root, compositorSelection_,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  // Windows mapped or raised later would cover this one.
  XSelectInput(dpy_, root, SubstructureNotifyMask);

  gc_ = XCreateGC(dpy_, win_, 0, nullptr);
  if (!attachSharedImage(visualInfo.visual, settings.size.width, settings.size.height)) {
    createPlainImage(visualInfo.visual, settings.size.width, settings.size.height);
  }
  if (!image_) return fail("cannot create the frame image");
  // Unshaped so far, as under a compositor; without one, the blank frame
  // shows no pixel.
  composited_ = true;
  followCompositor();

  XMapRaised(dpy_, win_);
  XSync(dpy_, False);
  return true;
}

bool x11Window::handle(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == win_) destroyed_ = true;
      return false;
    case MapNotify:
      return event.xmap.event == root_ && event.xmap.window != win_;
    case ConfigureNotify:
      return event.xconfigure.event == root_ && event.xconfigure.window != win_;
    case CirculateNotify:
      return event.xcirculate.event == root_ && event.xcirculate.window != win_ &&
             event.xcirculate.place == PlaceOnTop;
    default:
      if (event.type == fixesEventBase_ + XFixesSelectionNotify) followCompositor();
      return false;
  }
}

void x11Window::followCompositor() {
  const bool composited = XGetSelectionOwner(dpy_, compositorSelection_) != None;
  if (composited == composited_) return;
  composited_ = composited;
  const FrameBuffer frame = Frame();
  if (composited) {
    // Transparent pixels show the desktop now: the whole window again, with
    // its pixels blended and those the shape hid put back.
    if (ink_) ink_->restoreBlending(frame);
    ink_.reset();
    XSetWindowBackground(dpy_, win_, 0);
    XFixesSetWindowShapeRegion(dpy_, win_, ShapeBounding, 0, 0, None);
    Present();
    return;
  }
  // A part of the window that the shape grows over keeps what the screen
  // showed there until the frame is put, instead of flashing black.
  XSetWindowBackgroundPixmap(dpy_, win_, None);
  ink_ = std::make_unique<InkMask>(frame.width, frame.height);
  if (allDrawnOnScreen_) {
    ink_->takeAll(frame);
  } else {
    ink_->take(frame, {drawnOnScreen_.data(), squareSide_, squareColumns_, squareRows_});
  }
  sendShape();
  ink_->fillBands(frame,
                  allDrawnOnScreen_ ? DrawnSquares{}
                                    : DrawnSquares{drawnOnScreen_.data(), squareSide_,
                                                   squareColumns_, squareRows_},
                  bands_.rows());
  // The pixels taken have their full strength now.
  Present();
}
void x11Window::ShowOnly(const DrawnSquares& drawn) {
  if (destroyed_) return;
  // In a calm scene the ink seldom changes, and the shape goes only then.
  if (ink_) {
    if (takeInk(drawn)) sendShape();
    // The canvas drew these squares anew, over last frame's filling.
    ink_->fillBands(Frame(), drawn, bands_.rows());
  }
  rememberDrawn(drawn);
}

// The ink of the squares the new frame drew in; those only the frame
// before drew in are blank now (the canvas wiped them) and are not read.
bool x11Window::takeInk(const DrawnSquares& drawn) {
  const FrameBuffer frame = Frame();
  const bool sameSquares =
      drawn.side == squareSide_ && drawn.columns == squareColumns_ && drawn.rows == squareRows_;
  if (!drawn.marks || allDrawnOnScreen_ || !sameSquares) return ink_->takeAll(frame);
  wipedSquares_.resize(drawnOnScreen_.size());
  for (size_t at = 0; at < wipedSquares_.size(); ++at)
    wipedSquares_[at] = drawnOnScreen_[at] && !drawn.marks[at];
  const bool forgotten =
      ink_->forget({wipedSquares_.data(), drawn.side, drawn.columns, drawn.rows});
  return ink_->take(frame, drawn) || forgotten;
}

void x11Window::rememberDrawn(const DrawnSquares& drawn) {
  allDrawnOnScreen_ = !drawn.marks;
  if (!drawn.marks) return;
  drawnOnScreen_.assign(drawn.marks, drawn.marks + static_cast<size_t>(drawn.columns) * drawn.rows);
  squareSide_ = drawn.side;
  squareColumns_ = drawn.columns;
  squareRows_ = drawn.rows;
}

void x11Window::sendShape() {
  shapeRects_.clear();
  for (const PixelRect& part : bands_.shapeOf(*ink_)) {
    shapeRects_.push_back({static_cast<short>(part.x), static_cast<short>(part.y),
                           static_cast<unsigned short>(part.w),
                           static_cast<unsigned short>(part.h)});
  }
  XserverRegion region =
      XFixesCreateRegion(dpy_, shapeRects_.data(), static_cast<int>(shapeRects_.size()));
  XFixesSetWindowShapeRegion(dpy_, win_, ShapeBounding, 0, 0, region);
  XFixesDestroyRegion(dpy_, region);
}

// Xft.dpi when the desktop sets it, else the monitor's physical size (the
// one at the origin, which the window covers), else 1.
double x11Window::readUiScale(Display* dpy, int screen) {
  if (const char* resources = XResourceManagerString(dpy)) {
    if (double scale = scaleFromXResources(resources); scale > 0) return scale;
  }
  int widthPixels = DisplayWidth(dpy, screen), widthMillimetres = DisplayWidthMM(dpy, screen);
  XRRMonitorInfo monitor{};
  if (monitorAtOrigin(dpy, screen, monitor)) {
    widthPixels = monitor.width;
    widthMillimetres = monitor.mwidth;
  }
  const double scale = scaleFromPhysicalSize(widthPixels, widthMillimetres);
  return scale > 0 ? scale : 1.0;
}

void x11Window::setTitle(const std::string& title) {
  XStoreName(dpy_, win_, title.c_str());
  XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False),
                  XInternAtom(dpy_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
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
  XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(states), 3);
}

bool x11Window::attachSharedImage(Visual* visual, int width, int height) {
  if (!XShmQueryExtension(dpy_)) return false;
  XImage* image = XShmCreateImage(dpy_, visual, 32, ZPixmap, nullptr, &shm_, width, height);
  if (!image) return false;
  shm_.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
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
    attached = takeX11Error() == 0;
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
  image_ = XCreateImage(dpy_, visual, 32, ZPixmap, 0, reinterpret_cast<char*>(plainPixels_.data()),
                        width, height, 32, width * 4);
}

void x11Window::release() {
  if (!dpy_) return;
  if (usingShm_) XShmDetach(dpy_, &shm_);
  if (image_) {
    image_->data = nullptr;
    XDestroyImage(image_);
  }
  if (gc_) XFreeGC(dpy_, gc_);
  if (win_ && !destroyed_) XDestroyWindow(dpy_, win_);
  if (colormap_) XFreeColormap(dpy_, colormap_);
  XCloseDisplay(dpy_);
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
  XRRMonitorInfo monitor{};
  if (monitorAtOrigin(dpy, screen, monitor)) size = {monitor.width, monitor.height};
  XCloseDisplay(dpy);
  return size;
}

std::unique_ptr<OverlayWindow> OpenOverlayWindow(const WindowSettings& settings,
                                                 std::string* error) {
  auto window = std::make_unique<x11Window>();
  if (!window->open(settings, error)) return nullptr;
  return window;
}

}  // namespace overlay
