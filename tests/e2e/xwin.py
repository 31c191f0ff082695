# The X side of the end-to-end tests: finding the launcher's window, clicking in it with
# xdotool, reading its pixels from an ImageMagick screenshot, and asking it to close the way
# a window manager's close box does (WM_DELETE_WINDOW), which is not the same as killing it.
import ctypes
import ctypes.util
import subprocess
import time


class Shot:
    """One screenshot of the window, as rows of RGB bytes."""

    def __init__(self, ppm):
        # P6 header: magic, width, height, maxval, each followed by white space.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM screenshot")
        self.w, self.h = int(fields[1]), int(fields[2])
        self.data = ppm[at + 1:]
        self.ppm = ppm

    def px(self, x, y):
        i = (int(y) * self.w + int(x)) * 3
        return tuple(self.data[i:i + 3])

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.ppm)


def rgb(hexcode):
    v = int(hexcode.lstrip("#"), 16)
    return (v >> 16 & 255, v >> 8 & 255, v & 255)


def lighten(c, d):
    return tuple(max(0, min(255, ch + d)) for ch in c)


def near(a, b, tol=6):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def xdo(*args, timeout=20):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=timeout)
    return r.stdout.strip() if r.returncode == 0 else None


class Window:
    # Device pixels per layout unit: the launcher's scale on an Xvfb screen of no set DPI.
    scale = 1

    def __init__(self, wid):
        self.wid = wid

    @staticmethod
    def of(pid, timeout):
        """The visible window of process pid, once it is mapped."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            out = xdo("search", "--onlyvisible", "--pid", pid)
            if out:
                return Window(out.split()[0])
            time.sleep(0.1)
        raise AssertionError(f"no window of process {pid} within {timeout} s")

    def shot(self):
        r = subprocess.run(["import", "-window", self.wid, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        if r.returncode != 0 or not r.stdout:
            return None  # the window may be gone, or not drawable yet
        return Shot(r.stdout)

    def title(self):
        """The title a window manager shows: _NET_WM_NAME, in UTF-8."""
        return net_wm_name(int(self.wid))

    def click(self, x, y):
        """A left click at layout units (x, y). The pointer stays there: the program reads
        the spot at its next tick, so moving away at once could land the click elsewhere."""
        px, py = int(x * self.scale), int(y * self.scale)
        if xdo("mousemove", "--window", self.wid, px, py, "click", "1") is None:
            raise AssertionError(f"xdotool could not click at {x},{y}")

    def keys(self, *names):
        """Key presses (xdotool's names) into the window through the X server's keyboard,
        after giving it the input focus; no pointer event at all."""
        if xdo("windowfocus", self.wid) is None or xdo("key", "--delay", 80, *names) is None:
            raise AssertionError(f"xdotool could not press {names}")

    def park(self):
        """Moves the pointer to a spot where no button lies, so no hover tints a button."""
        xdo("mousemove", "--window", self.wid, int(890 * self.scale), int(574 * self.scale))

    def close_request(self):
        """Sends WM_DELETE_WINDOW, as the close box of a window manager does."""
        send_delete_window(int(self.wid))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        raise AssertionError("cannot open the X display")
    return x, dpy


def net_wm_name(wid):
    x, dpy = _xlib()
    kind, fmt = ctypes.c_ulong(), ctypes.c_int()
    n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    utf8 = x.XInternAtom(dpy, b"UTF8_STRING", 0)
    ok = x.XGetWindowProperty(dpy, wid, x.XInternAtom(dpy, b"_NET_WM_NAME", 0), 0, 4096, 0, utf8,
                              ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                              ctypes.byref(data)) == 0
    text = ctypes.string_at(data, n.value).decode("utf-8", "replace") if ok and data and kind.value == utf8 else ""
    if data:
        x.XFree(data)
    x.XCloseDisplay(dpy)
    return text


def send_delete_window(wid):
    x, dpy = _xlib()
    ev = _Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = wid
    ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.data[1] = 0  # CurrentTime
    if not x.XSendEvent(dpy, wid, 0, 0, ctypes.byref(ev)):
        raise AssertionError("XSendEvent refused the close request")
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)
