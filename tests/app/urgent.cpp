// The urgency hint read through a connection of our own, as a taskbar would read it.
#include "app/urgent.h"

#include "hardening/xwindow.h"

void dropFocus() {
  xwindow x;
  XSetInputFocus(x.dpy, None, RevertToNone, CurrentTime);
  XSync(x.dpy, False);
}

bool urgentWindow(long pid) {
  xwindow x;
  if (!x.find(pid, std::chrono::milliseconds(2000))) return false;
  XWMHints* h = XGetWMHints(x.dpy, x.win);
  bool urgent = h && (h->flags & XUrgencyHint);
  if (h) XFree(h);
  return urgent;
}
