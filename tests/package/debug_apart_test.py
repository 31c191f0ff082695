# debug_apart.py against a small program built here with -g, split apart the right way and in
# each of the wrong ways the package tests must catch.
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debug_apart  # noqa: E402


def sh(*cmd):
    subprocess.run(cmd, check=True, capture_output=True, timeout=120)


def split(tmp, name, strip=True, link=True, link_to=None, keep_debug=True, after=None):
    """A copy of the built program and its debug file, made as the case says."""
    prog, debug = os.path.join(tmp, name), os.path.join(tmp, name + ".debug")
    shutil.copy(os.path.join(tmp, "built"), prog)
    source = prog if keep_debug else os.path.join(tmp, "built-stripped")
    sh("objcopy", "--only-keep-debug", source, debug)
    args = (["--strip-debug"] if strip else []) + ([f"--add-gnu-debuglink={link_to or debug}"] if link else [])
    if args:
        sh("objcopy", *args, prog)
    if after:
        after(debug)
    return prog, debug


def append_byte(path):
    with open(path, "ab") as f:
        f.write(b"\0")


def main():
    tmp = tempfile.mkdtemp(prefix="debug-apart-")
    try:
        src = os.path.join(tmp, "p.c")
        with open(src, "w") as f:
            f.write("int twice(int x) { return 2 * x; }\nint main(int c, char **v) { return twice(c); }\n")
        sh("cc", "-g", "-O2", "-o", os.path.join(tmp, "built"), src)
        sh("objcopy", "--strip-debug", os.path.join(tmp, "built"), os.path.join(tmp, "built-stripped"))
        other = os.path.join(tmp, "other.debug")
        shutil.copy(os.path.join(tmp, "built"), other)
        cases = [  # name, how it is split, the problem it must show (None: none)
            ("good", {}, None),
            ("no-debug-info", {"keep_debug": False}, "holds no .debug_info"),
            ("not-stripped", {"strip": False}, "carries debug sections"),
            ("no-link", {"link": False}, "has no .gnu_debuglink"),
            ("wrong-name", {"link_to": other}, "names 'other.debug'"),
            ("wrong-crc", {"after": append_byte}, "CRC"),
        ]
        bad = 0
        for name, how, want in cases:
            prog, debug = split(tmp, name, **how)
            got = debug_apart.problems("objdump", "objcopy", prog, debug)
            ok = (not got) if want is None else any(want in p for p in got)
            if not ok:
                print(f"{name}: got {got}, want {want or 'no problem'}", file=sys.stderr)
                bad = 1
        got = debug_apart.problems("objdump", "objcopy", os.path.join(tmp, "good"), os.path.join(tmp, "absent.debug"))
        if not any("no debug file" in p for p in got):
            print(f"absent: got {got}", file=sys.stderr)
            bad = 1
        return bad
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
