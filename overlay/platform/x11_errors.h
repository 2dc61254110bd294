// Error handling shared by the X11 platform files.
//
// Xlib's stock handlers end the process on the first protocol error (for
// example handing the focus to a window that closed meanwhile) and on a
// lost connection. The overlay instead ignores protocol errors, remembering
// the last one for callers that check a request, and reports a lost
// connection through a flag so the frame loop can end in an orderly way.
#pragma once

#include <X11/Xlib.h>

namespace overlay {

// Installs the quiet handlers once per process and arranges for `*lost` to
// become true if the connection `dpy` breaks. After that every Xlib call on
// `dpy` returns at once; the owner should stop using it and never close it.
void watchX11Connection(Display* dpy, bool* lost);

// Opens a connection to the X server named by DISPLAY. A server that is
// busy accepting other clients can reset a new connection while it is being
// set up, so a failed attempt is retried a few times before giving up.
Display* OpenX11Display();

// Code of the last protocol error seen since the previous call (0: none).
// Call XSync first so the server has answered the requests in question.
int takeX11Error();

}  // namespace overlay
