"""The real program's scale on an X desktop (Xvfb at 192 DPI): from Xft.dpi in the server's
resources, GDK_SCALE or QT_SCALE_FACTOR, its window is 900 x 580 x k and its -shots pictures
are of that size; the same k gives the same pictures whichever hint said it, and with no
hint (or only unusable ones) the window is 900 x 580."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xwin  # noqa: E402

XFT192 = "Xft.antialias:\t1\nXft.dpi:\t192\n"
CASES = [  # name, resources, environment, k
    ("Xft.dpi 192", XFT192, {}, 2),
    ("GDK_SCALE=2", None, {"GDK_SCALE": "2"}, 2),
    ("GDK_SCALE=1.5", None, {"GDK_SCALE": "1.5"}, 1.5),
    ("QT_SCALE_FACTOR=1.25", None, {"QT_SCALE_FACTOR": "1.25"}, 1.25),
    ("an unusable GDK_SCALE before Xft.dpi", XFT192, {"GDK_SCALE": "big"}, 2),
    ("no hint", None, {}, 1),
]


def resources(text, tmp):
    if text is None:
        subprocess.run(["xrdb", "-remove"], check=True, timeout=30)
        return
    path = os.path.join(tmp, "resources")
    with open(path, "w") as f:
        f.write(text)
    subprocess.run(["xrdb", "-nocpp", "-load", path], check=True, timeout=30)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def live_size(launcher, env):
    """The size of the window the program opens, read from a screenshot of it."""
    p = subprocess.Popen([launcher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        win = xwin.Window.of(p.pid, 30)
        end, shot = time.monotonic() + 30, None
        while shot is None and time.monotonic() < end:
            shot = win.shot()
        if shot is None:
            raise AssertionError("no screenshot of the window")
        win.close_request()
        p.wait(timeout=30)
        return shot.w, shot.h
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


def main():
    launcher = sys.argv[1]
    failures, pictures = [], {}
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, text, extra, k) in enumerate(CASES):
            resources(text, tmp)
            env = {n: v for n, v in os.environ.items() if n not in ("GDK_SCALE", "QT_SCALE_FACTOR")}
            # One home for every case: the start screen shows the build folder under it.
            env.update(extra, HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "config"))
            os.makedirs(env["HOME"], exist_ok=True)
            want = (int(900 * k), int(580 * k))
            got = live_size(launcher, env)
            if got != want:
                failures.append(f"{name}: a window of {got}, not {want}")
            out = os.path.join(tmp, f"shots{i}")
            subprocess.run([launcher, "-shots", out], env=env, check=True, timeout=120, capture_output=True)
            names = sorted(os.listdir(out))
            sizes = {png_size(os.path.join(out, n)) for n in names}
            if not names or sizes != {want}:
                failures.append(f"{name}: pictures of {sizes}, not {want}")
            shots = {}
            for n in names:
                with open(os.path.join(out, n), "rb") as f:
                    shots[n] = f.read()
            if k in pictures and pictures[k][1] != shots:
                differ = [n for n in names if pictures[k][1].get(n) != shots[n]]
                failures.append(f"{name}: other pictures than {pictures[k][0]} at the same scale: {differ}")
                keep = os.environ.get("SCALE_TEST_KEEP")
                if keep:
                    for n in differ:
                        for who, data in ((pictures[k][0], pictures[k][1].get(n, b"")), (name, shots[n])):
                            with open(os.path.join(keep, f"{who}-{n}".replace(" ", "_")), "wb") as f:
                                f.write(data)
            pictures.setdefault(k, (name, shots))
            print(f"{name}: window {got}, {len(names)} pictures of {sorted(sizes)}")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


main()
