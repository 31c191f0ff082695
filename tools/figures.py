"""The figures of tools/figures.sh, measured on this machine through the release binary under
the X display it runs on: exec to first frame, memory and CPU at rest, CPU on the work screen,
the package sizes, download + unpack of a big archive beside curl + unzip in one run, the
unpack alone beside unzip and over its own record, and a CMake + Ninja project fetched again.
Prints a Markdown table. Every process it starts is its own and ends before it returns."""
import argparse
import ctypes
import ctypes.util
import glob
import hashlib
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HEADER = (11, 14, 20)  # the header band's colour, 0x0b0e14


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


def xlib():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    return x


class Display:
    """Finds a process's window and reads one of its pixels, straight through Xlib: quick
    enough to poll every millisecond."""

    def __init__(self):
        self.x = xlib()
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("figures: no X display")
        # A window that goes away between two calls must not end this program.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(ctypes.cast(self.handler, ctypes.c_void_p))
        self.pid_atom = self.x.XInternAtom(self.dpy, b"_NET_WM_PID", 0)

    def window_of(self, pid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.x.XDefaultRootWindow(self.dpy), ctypes.byref(root),
                                 ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n)):
            return None
        found = None
        for i in range(n.value):
            kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            if self.x.XGetWindowProperty(self.dpy, kids[i], self.pid_atom, 0, 1, 0, 6, ctypes.byref(kind),
                                         ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                         ctypes.byref(data)) == 0 and data.value:
                if count.value == 1 and ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] == pid:
                    found = kids[i]
                self.x.XFree(data)
        if kids:
            self.x.XFree(kids)
        return found

    def pixel(self, wid, px, py):
        img = self.x.XGetImage(self.dpy, wid, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        b = ctypes.string_at(img.contents.data, 4)
        self.x.XFree(img.contents.data)
        self.x.XFree(img)
        return (b[2], b[1], b[0])


def cpu_ns(pid):
    """CPU time of every thread of pid so far, in nanoseconds (schedstat: not tick-rounded)."""
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(f) as s:
                total += int(s.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as s:
        for line in s:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class World:
    """A HOME, configuration and game folder of its own, and the launcher started in it."""

    def __init__(self, tmp, name, seed=True):
        self.dir = os.path.join(tmp, name)
        self.home, self.config = os.path.join(self.dir, "home"), os.path.join(self.dir, "config")
        self.root = os.path.join(self.dir, "builds")
        os.makedirs(os.path.join(self.config, "corvane-launcher"))
        os.makedirs(self.home)
        if seed:
            game = os.path.join(self.dir, "game")
            os.makedirs(game)
            for f in ("base.pak", "harbour.pak"):
                with open(os.path.join(game, f), "w") as out:
                    out.write("sample game data\n")
            with open(os.path.join(self.config, "corvane-launcher", "tidewright-native.json"), "w") as out:
                json.dump({"root": self.root, "game": game, "built": "", "picked": None}, out)

    def env(self, url=None, **extra):
        e = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config)
        if url:
            e.update(CORVANE_GITHUB_URL=url, CORVANE_GITHUB_API_URL=url, CORVANE_GITHUB_RAW_URL=url)
        e.update(extra)
        return e


class Running:
    def __init__(self, argv, env):
        self.p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        return self.p

    def __exit__(self, *exc):
        if self.p.poll() is None:
            os.killpg(self.p.pid, 9)
        self.p.wait()


def first_frame(x, p, t0, timeout=20):
    """Seconds from exec until the window shows its header."""
    end, wid = t0 + timeout, None
    while time.perf_counter() < end:
        if p.poll() is not None:
            sys.exit("figures: the launcher ended before its first frame")
        wid = wid or x.window_of(p.pid)
        if wid and x.pixel(wid, 5, 5) == HEADER:
            return time.perf_counter() - t0
        time.sleep(0.001)
    sys.exit("figures: no first frame within %d s" % timeout)


def standin(build, *args):
    p = subprocess.Popen([os.path.join(build, "tools/standin/corvane-standin"), *args], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    url = p.stdout.readline().strip()
    if not url.startswith("http://127.0.0.1:"):
        p.kill()
        sys.exit("figures: the stand-in did not start")
    return p, url


def stop(p):
    if p.poll() is None:
        os.killpg(p.pid, 9)
    p.wait()


def timed(argv, **kw):
    t0 = time.perf_counter()
    r = subprocess.run(argv, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"figures: {' '.join(argv)} failed: {r.stderr.strip()[-300:]}")
    return time.perf_counter() - t0, r.stdout


def mb(kb):
    return f"{kb / 1024:.1f} MB"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--archive", required=True)
    ap.add_argument("--windows-zip", default="")
    a = ap.parse_args()
    launcher = os.path.join(a.build, "src/corvane-launcher")
    x = Display()
    rows = []
    with tempfile.TemporaryDirectory(prefix="corvane-figures-") as tmp:
        # Exec to first frame: the median of five starts, each in a fresh world.
        starts = []
        for i in range(5):
            w = World(tmp, f"start{i}")
            t0 = time.perf_counter()
            with Running([launcher], w.env()) as p:
                starts.append(first_frame(x, p, t0))
        rows.append(("exec to first frame (median of 5)", f"{statistics.median(starts) * 1000:.0f} ms"))

        # At rest on the start screen: memory and 10 s of CPU.
        w = World(tmp, "rest")
        t0 = time.perf_counter()
        with Running([launcher], w.env()) as p:
            first_frame(x, p, t0)
            time.sleep(2)
            rss = status_kb(p.pid, "VmRSS")
            c0 = cpu_ns(p.pid)
            time.sleep(10)
            rest = (cpu_ns(p.pid) - c0) / 10e9 * 100
        rows.append(("resident memory at rest", mb(rss)))
        rows.append(("CPU at rest, 10 s on the start screen", f"{rest:.2f} % of a core"))

        # The work screen of a running build: the demo project held at its compile step.
        sp, url = standin(a.build, "-config", os.path.join(a.source, "tools/demo/standin.json"))
        try:
            w = World(tmp, "work")
            with Running([launcher, "-build"], w.env(url, DEMO_HOLD="1")) as p:
                first_frame(x, p, time.perf_counter())
                time.sleep(3)
                c0 = cpu_ns(p.pid)
                time.sleep(10)
                work = (cpu_ns(p.pid) - c0) / 10e9 * 100
        finally:
            stop(sp)
        rows.append(("CPU on the work screen, 10 s of a running build", f"{work:.2f} % of a core"))

        # Download + unpack of the big archive, ours and curl + unzip by turns, three rounds.
        size = os.path.getsize(a.archive)
        sp, url = standin(a.build, "-zip", "bench/big=" + a.archive, "-zip",
                          "tidewright-works/tidewright-native=" + a.archive)
        try:
            ours, theirs, peak = [], [], 0
            for i in range(3):
                dest = os.path.join(tmp, "ours")
                shutil.rmtree(dest, ignore_errors=True)
                t, out = timed([os.path.join(a.build, "bench/unzip_peak"), "bench/big", "main", dest],
                               env=dict(os.environ, CORVANE_GITHUB_URL=url))
                ours.append(t)
                peak = max(peak, int(out.split()[0]))
                shutil.rmtree(dest, ignore_errors=True)
                dest, zipf = os.path.join(tmp, "infozip"), os.path.join(tmp, "infozip.zip")
                shutil.rmtree(dest, ignore_errors=True)
                t, _ = timed(["bash", "-c", 'curl -sfL -A corvane-figures -o "$1" "$2" && unzip -o -q "$1" -d "$3"',
                              "-", zipf, url + "/bench/big/archive/main.zip", dest])
                theirs.append(t)
                shutil.rmtree(dest, ignore_errors=True)
                os.remove(zipf)
            # The whole launcher through the same archive: a build whose setup is missing, so
            # it ends on the fail screen right after the unpack.
            w = World(tmp, "peak")
            log = os.path.join(w.config, "corvane-launcher", "launcher.log")
            with Running([launcher, "-build"], w.env(url)) as p:
                end, whole = time.monotonic() + 300, 0
                while time.monotonic() < end:
                    whole = max(whole, status_kb(p.pid, "VmHWM"))
                    if os.path.exists(log) and "setup exit" in open(log, errors="replace").read():
                        break
                    time.sleep(0.2)
                else:
                    sys.exit("figures: the build of the big archive did not end")
                shutil.rmtree(w.root, ignore_errors=True)
        finally:
            stop(sp)
        mo, mt = statistics.median(ours), statistics.median(theirs)
        rows.append((f"download + unpack, {size / 2**20:.0f} MB archive (median of 3)",
                     f"{mo:.2f} s; curl + unzip {mt:.2f} s ({mo / mt:.2f} ×)"))
        rows.append(("peak memory of that download + unpack", mb(peak)))
        rows.append(("peak memory of the whole launcher building from it", mb(whole)))

        # The unpack alone on 4 threads beside Info-ZIP, and again over its own record: named
        # by its checksum as a build names what it downloaded (nothing to do when the folder is
        # still as it was left), and unnamed (the directory read and every file looked at).
        # Those two are timed inside unzip_peak, beside the fresh unpack timed the same way.
        with open(a.archive, "rb") as f:
            sha = hashlib.file_digest(f, "sha256").hexdigest()
        alone, infozip, fresh, again, unnamed = [], [], [], [], []
        unpack = [os.path.join(a.build, "bench/unzip_peak"), "-unzip", a.archive]
        inside = lambda out: float(out.split()[1])
        for i in range(3):
            dest = os.path.join(tmp, "alone")
            shutil.rmtree(dest, ignore_errors=True)
            t, out = timed(unpack + [dest, "4", sha])
            alone.append(t)
            fresh.append(inside(out))
            again.append(inside(timed(unpack + [dest, "4", sha])[1]))
            unnamed.append(inside(timed(unpack + [dest, "4"])[1]))
            shutil.rmtree(dest, ignore_errors=True)
            infozip.append(timed(["unzip", "-o", "-q", a.archive, "-d", dest])[0])
            shutil.rmtree(dest, ignore_errors=True)
        ua, ui = statistics.median(alone), statistics.median(infozip)
        uf, ur, un = statistics.median(fresh), statistics.median(again), statistics.median(unnamed)
        rows.append(("unpack alone on 4 threads (median of 3)", f"{ua:.2f} s; unzip {ui:.2f} s ({ua / ui:.2f} ×)"))
        rows.append(("the same unpack again over its own record, nothing changed",
                     f"{ur * 1000:.0f} ms ({ur / uf:.3f} × the fresh unpack's {uf:.2f} s)"))
        rows.append(("the same, the archive not named by its checksum (its directory read)",
                     f"{un * 1000:.0f} ms ({un / uf:.2f} ×)"))
        objects = timed(["bash", os.path.join(a.source, "bench/rebuild-objects.sh"), a.build])[1].strip()
        rows.append(("a CMake + Ninja project of 41 objects fetched again", objects.split(": ", 1)[-1]))

    for deb in sorted(glob.glob(os.path.join(a.build, "corvane-launcher-*.deb"))):
        inst = subprocess.run(["dpkg-deb", "-f", deb, "Installed-Size"], capture_output=True, text=True).stdout.strip()
        rows.append(("the .deb", f"{os.path.getsize(deb) / 2**20:.1f} MB, {int(inst or 0) / 1024:.1f} MB installed"))
    if a.windows_zip:
        exe = zipfile.ZipFile(a.windows_zip).getinfo("corvane-launcher.exe").file_size
        rows.append(("the Windows ZIP", f"{os.path.getsize(a.windows_zip) / 2**20:.1f} MB, "
                     f"its corvane-launcher.exe {exe / 2**20:.1f} MB"))

    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    print(f"Measured {time.strftime('%Y-%m-%d')} on {cpu}, {os.cpu_count()} cores, {platform.system()} "
          f"{platform.release()}, under Xvfb:\n")
    print("| figure | corvane-launcher |")
    print("|---|---|")
    for name, value in rows:
        print(f"| {name} | {value} |")


main()
