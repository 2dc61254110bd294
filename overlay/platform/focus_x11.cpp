// X11 form of the focus guard and the mouse reader.
//
// Uses one display connection of its own, opened on first use. Xlib
// connections are not safe to share between threads without XInitThreads,
// so the connection is bound to the thread that opened it (the frame-loop
// thread); a call from any other thread finds no connection and fails
// softly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <string>
#include <thread>

#include "overlay/platform/focus.h"
#include "overlay/platform/x11_errors.h"

namespace overlay {
namespace {

struct focusConnection {
  Display* dpy = nullptr;
  std::thread::id owner;
};

Display* connection() {
  static focusConnection conn;
  static const bool opened = [] {
    conn.owner = std::this_thread::get_id();
    conn.dpy = OpenX11Display();
    if (conn.dpy) watchX11Connection(conn.dpy);
    return true;
  }();
  (void)opened;
  if (conn.owner != std::this_thread::get_id()) return nullptr;
  return conn.dpy;
}

bool hasTitle(Display* dpy, Window win, std::string_view title) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(dpy, win, &name) && name) {
    match = title == name;
    XFree(name);
  }
  if (match) return true;
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, win, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    match = format == 8 && std::string_view(reinterpret_cast<char*>(data), count) == title;
    XFree(data);
  }
  return match;
}

// Depth-first search below `parent`; window managers put a frame or two
// between the root and a client, so a few levels suffice.
Window findByTitle(Display* dpy, Window parent, std::string_view title, int depth) {
  Window rootRet = 0, parentRet = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, parent, &rootRet, &parentRet, &children, &count)) return 0;
  Window found = 0;
  // Topmost first: the newest window of that name is the one just opened.
  for (unsigned int i = count; i-- > 0 && !found;) {
    if (hasTitle(dpy, children[i], title)) found = children[i];
  }
  for (unsigned int i = count; i-- > 0 && !found && depth > 0;) {
    found = findByTitle(dpy, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

void makeNonActivating(Display* dpy, Window win) {
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(dpy, win, &hints);
}

void leaveOutOfTaskbar(Display* dpy, Window win) {
  Atom states[] = {
      XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False),
      XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False),
      XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False),
  };
  XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), 3);
}

void makeInputTransparent(Display* dpy, Window win) {
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(dpy, &eventBase, &errorBase)) return;
  XserverRegion empty = XFixesCreateRegion(dpy, nullptr, 0);
  XFixesSetWindowShapeRegion(dpy, win, ShapeInput, 0, 0, empty);
  XFixesDestroyRegion(dpy, empty);
}

}  // namespace

uintptr_t capturePrevFocus() {
  Display* dpy = connection();
  if (!dpy) return 0;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return static_cast<uintptr_t>(focus);
}

void enforceNoFocus(uintptr_t prevFocus, std::string_view title) {
  Display* dpy = connection();
  if (!dpy) return;
  if (title.find('\0') == std::string_view::npos) {
    if (Window win = findByTitle(dpy, DefaultRootWindow(dpy), title, 2)) {
      makeNonActivating(dpy, win);
      makeInputTransparent(dpy, win);
      leaveOutOfTaskbar(dpy, win);
    }
  }
  // A window that closed since start-up only earns an ignored BadWindow.
  if (prevFocus != 0)
    XSetInputFocus(dpy, static_cast<Window>(prevFocus), RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
  takeX11Error();
}

LeftClick getLeftClickPos() {
  Display* dpy = connection();
  if (!dpy) return {};
  Window rootRet = 0, childRet = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &rootRet, &childRet, &rootX, &rootY, &winX, &winY,
                     &mask)) {
    return {};
  }
  if (!(mask & Button1Mask)) return {};
  return {rootX, rootY, true};
}

}  // namespace overlay
