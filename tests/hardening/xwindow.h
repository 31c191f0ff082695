// The launcher's window seen from outside through Xlib: found by its process id, its pixels
// read back, the pointer moved over it, and closed the way a window manager's close box does.
// The response probe times how long a hover takes to show in a frame: the program's own
// answer to input, read from the screen.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

struct xwindow {
  Display* dpy = nullptr;
  Window win = 0;

  xwindow() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) throw std::runtime_error("cannot open the X display");
  }
  ~xwindow() {
    if (dpy) XCloseDisplay(dpy);
  }
  xwindow(const xwindow&) = delete;
  xwindow& operator=(const xwindow&) = delete;

  // The mapped window whose _NET_WM_PID is pid, searched below w.
  Window byPid(Window w, long pid) {
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pidAtom != None) {
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
          data) {
        long got = n ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : 0;
        XFree(data);
        XWindowAttributes at;
        if (got == pid && XGetWindowAttributes(dpy, w, &at) && at.map_state == IsViewable && at.width >= 900) return w;
      }
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = byPid(kids[i], pid);
    if (kids) XFree(kids);
    return found;
  }

  // Waits for the window of pid to be mapped; false after the timeout.
  bool find(long pid, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if ((win = byPid(DefaultRootWindow(dpy), pid))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The colour at (x, y) in window pixels as 0xRRGGBB; -1 when it cannot be read.
  long pixel(int x, int y) {
    XImage* img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return -1;
    long c = static_cast<long>(XGetPixel(img, 0, 0) & 0xffffff);
    XDestroyImage(img);
    return c;
  }

  void pointTo(int x, int y) {
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, x, y);
    XFlush(dpy);
  }

  void close() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
  }

  // Waits until (x, y) shows another colour than `from` (or, with `same`, shows `from`).
  // The time it took; a negative count when it never did within the timeout.
  std::chrono::milliseconds until(int x, int y, long from, bool same, std::chrono::milliseconds timeout) {
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      long c = pixel(x, y);
      auto dt = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      if (c >= 0 && (c == from) == same) return dt;
      if (dt > timeout) return std::chrono::milliseconds(-1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Moves the pointer onto the button at (x, y) and back off it, each time until the frame
  // shows the change: the slower of the two answers, negative when one never came.
  std::chrono::milliseconds hoverAnswer(int x, int y, std::chrono::milliseconds timeout) {
    pointTo(890, 574);  // where no button lies
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long rest = pixel(x, y);
    pointTo(x, y);
    auto on = until(x, y, rest, false, timeout);
    pointTo(890, 574);
    auto off = until(x, y, rest, true, timeout);
    if (on.count() < 0 || off.count() < 0) return std::chrono::milliseconds(-1);
    return std::max(on, off);
  }
};
