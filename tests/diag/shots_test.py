"""The screenshot mode of the real program: every screen written as a PNG of the window's
size in device pixels, then a clean exit. Eight pictures for a manifest without choices (the
last two: start and done of a project built at a release, with the one before to go back
to), nine (the choose screen before those two) for one with them, and one for the all-games
edition; with -lang, the same pictures in that language (each differs from its English one:
the header's subtitle alone is the launcher's own text on every screen)."""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 900, 580


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def run(launcher, *flags):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "shots")
        env = dict(os.environ, HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        os.makedirs(env["HOME"])
        done = subprocess.run([launcher, *flags, "-shots", out], env=env, timeout=120,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f"{launcher} {' '.join(flags)} exited {done.returncode}: {done.stderr}")
        names = sorted(os.listdir(out))
        digests = {}
        for n in names:
            with open(os.path.join(out, n), "rb") as f:
                digests[n] = hashlib.sha256(f.read()).hexdigest()
        return names, {n: png_size(os.path.join(out, n)) for n in names}, digests


def main():
    single, choices, all_games = sys.argv[1:4]
    failures = []
    english = {}
    for launcher, flags, count in [(single, [], 8), (choices, [], 9), (single, ["-all"], 1), (all_games, [], 1),
                                   (single, ["-lang", "de"], 8), (single, ["-lang", "es"], 8),
                                   (choices, ["-lang", "de"], 9), (all_games, ["-lang", "es"], 1)]:
        what = f"{os.path.basename(launcher)} {' '.join(flags)}".strip()
        names, sizes, digests = run(launcher, *flags)
        if not flags or flags == ["-all"]:
            english[(launcher, tuple(flags))] = digests
        elif flags[0] == "-lang":
            same = [n for n, d in digests.items() if english.get((launcher, ()), {}).get(n) == d]
            if same:
                failures.append(f"{what}: {same} are the English pictures")
        want = [f"screen-{i}.png" for i in range(count)]
        if names != want:
            failures.append(f"{what}: wrote {names}, not {want}")
        # One scale for the whole run, and a whole number of device pixels per unit here.
        scales = {(w / WIDTH, h / HEIGHT) for w, h in sizes.values()}
        if len(scales) != 1 or any(kx != ky or kx < 1 for kx, ky in scales):
            failures.append(f"{what}: sizes {sizes} are not one 900 x 580 x k")
        print(f"{what}: {len(names)} pictures, {sorted(set(sizes.values()))}")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


main()
