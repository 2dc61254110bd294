// Error handling shared by the X11 platform files.
//
// Xlib's stock handlers end the process on the first protocol error (for
// example handing the focus to a window that closed meanwhile) and on a
// lost connection. The overlay instead ignores protocol errors, remembering
// the last one for callers that check a request, and ends the program with
// status 1 when the connection is lost (the display is of no use without
// its window system).
#pragma once

#include <X11/Xlib.h>

namespace overlay {

// Installs the quiet handlers once per process and arranges for the process
// to end with status 1, at once and without another Xlib call, if the
// connection `dpy` breaks.
void watchX11Connection(Display* dpy);

// Opens a connection to the X server named by DISPLAY. A server that is
// busy accepting other clients can reset a new connection while it is being
// set up, so a failed attempt is retried a few times before giving up.
Display* OpenX11Display();

// Code of the last protocol error seen since the previous call (0: none).
// Call XSync first so the server has answered the requests in question.
int takeX11Error();

}  // namespace overlay
