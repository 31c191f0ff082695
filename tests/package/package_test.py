# What a Linux player gets, checked file by file: the tree that `cmake --install` lays down
# (install), or the .deb that CPack makes from the same build (deb). Each run works in a
# folder of its own under --work, kept only when something failed.
import argparse
import filecmp
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

import debug_apart

APP = "corvane-launcher"
SIZES = [16, 24, 32, 48, 64, 128, 256]
PROGRAM = f"bin/{APP}"
DESKTOP = f"share/applications/{APP}.desktop"
FONTS_LICENCE = f"share/doc/{APP}/fonts/LICENSE.txt"
METAINFO = None  # share/metainfo/<id>.metainfo.xml, from --appstream-id


def icon_path(size, name=APP):
    return f"share/icons/hicolor/{size}x{size}/apps/{name}.png"


def expected_files():
    return {PROGRAM, DESKTOP, FONTS_LICENCE, METAINFO} | {icon_path(n) for n in SIZES}


class Failures:
    def __init__(self):
        self.all = []

    def __call__(self, text):
        self.all.append(text)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=240, **kw)


def png_size(path):
    """Width and height from the IHDR chunk, which must come first and carry a good CRC."""
    with open(path, "rb") as f:
        head = f.read(33)
    if len(head) < 33 or head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    length, kind = struct.unpack(">I4s", head[8:16])
    if kind != b"IHDR" or length != 13:
        raise ValueError("the first chunk is not IHDR")
    if struct.unpack(">I", head[29:33])[0] != zlib.crc32(head[12:29]):
        raise ValueError("IHDR's CRC does not match")
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
    return keys


def check_program(root, fail, same_as):
    path = os.path.join(root, PROGRAM)
    if not os.access(path, os.X_OK):
        fail(f"{PROGRAM} is not executable")
        return
    if same_as and not filecmp.cmp(path, same_as, shallow=False):
        fail(f"{PROGRAM} differs from the built {same_as}")
    # It must start from where it was put (libraries found, assets embedded): the usage text
    # comes before any window or file is opened.
    r = run([path, "-help"])
    if r.returncode != 0 or f"Usage of {APP}" not in r.stderr:
        fail(f"{PROGRAM} -help: exit {r.returncode}, stderr {r.stderr[:400]!r}")


def check_desktop(root, fail):
    path = os.path.join(root, DESKTOP)
    r = run(["desktop-file-validate", path])
    complaints = [l for l in (r.stdout + r.stderr).splitlines() if "error" in l or "warning" in l]
    if r.returncode != 0 or complaints:
        fail(f"desktop-file-validate {DESKTOP}: exit {r.returncode}: {r.stdout}{r.stderr}")
    keys = desktop_entry(path)
    for key, want in [("Type", "Application"), ("Terminal", "false")]:
        if keys.get(key) != want:
            fail(f"{DESKTOP}: {key}={keys.get(key)!r}, want {want!r}")
    if "Game" not in keys.get("Categories", "").split(";"):
        fail(f"{DESKTOP}: Categories={keys.get('Categories')!r} lacks Game")
    # Exec is looked up on PATH and Icon in the icon theme: both must name what was installed.
    exec_words = keys.get("Exec", "").split()
    if not exec_words or not os.path.isfile(os.path.join(root, "bin", exec_words[0])):
        fail(f"{DESKTOP}: Exec={keys.get('Exec')!r} names no program in bin/")
    icon = keys.get("Icon", "")
    lacking = [n for n in SIZES if not icon or not os.path.isfile(os.path.join(root, icon_path(n, icon)))]
    if lacking:
        fail(f"{DESKTOP}: Icon={icon!r} has no hicolor picture in sizes {lacking}")


def check_metainfo(root, fail, source, version):
    path = os.path.join(root, METAINFO)
    r = run(["appstreamcli", "validate", "--no-net", "--explain", path])
    if r.returncode != 0:
        fail(f"appstreamcli validate {METAINFO}: exit {r.returncode}: {r.stdout}{r.stderr}")
    try:
        top = ET.parse(path).getroot()
    except ET.ParseError as e:
        fail(f"{METAINFO}: {e}")
        return
    # What ties the listing to the program: the desktop entry it starts, and this release.
    launch = [l.text for l in top.findall("launchable") if l.get("type") == "desktop-id"]
    if launch != [os.path.basename(DESKTOP)]:
        fail(f"{METAINFO}: launchable {launch}, want [{os.path.basename(DESKTOP)!r}]")
    releases = [r.get("version") for r in top.findall("releases/release")]
    if not releases or releases[0] != version:
        fail(f"{METAINFO}: newest release {releases[:1]}, want {version!r} (add a <release>)")
    if "@" in ET.tostring(top, encoding="unicode"):
        fail(f"{METAINFO}: a CMake @VARIABLE@ was left unfilled")
    images = [i.text or "" for i in top.iter("image")]
    if not images:
        fail(f"{METAINFO}: no screenshots")
    for url in images:
        m = re.search(r"/(docs/screens/[^/]+\.png)$", url)
        if not url.startswith("https://") or not m or not os.path.isfile(os.path.join(source, m.group(1))):
            fail(f"{METAINFO}: screenshot {url!r} is none of the README's pictures (docs/screens)")


def check_icons(root, fail):
    for n in SIZES:
        try:
            size = png_size(os.path.join(root, icon_path(n)))
        except (OSError, ValueError) as e:
            fail(f"{icon_path(n)}: {e}")
            continue
        if size != (n, n):
            fail(f"{icon_path(n)} is {size[0]}x{size[1]}")


def check_tree(root, files, fail, source, version, same_as=None):
    """root: the prefix; files: the regular files it holds, relative to root."""
    missing, extra = expected_files() - files, files - expected_files()
    for f in sorted(missing):
        fail(f"missing: {f}")
    for f in sorted(extra):
        fail(f"not meant to be installed: {f}")
    if PROGRAM not in missing:
        check_program(root, fail, same_as)
    if DESKTOP not in missing:
        check_desktop(root, fail)
    if METAINFO not in missing:
        check_metainfo(root, fail, source, version)
    check_icons(root, fail)
    if FONTS_LICENCE not in missing and not filecmp.cmp(
            os.path.join(root, FONTS_LICENCE), os.path.join(source, "assets/fonts/LICENSE.txt"), shallow=False):
        fail(f"{FONTS_LICENCE} is not assets/fonts/LICENSE.txt")


def files_under(root):
    out = set()
    for d, _, names in os.walk(root):
        out |= {os.path.relpath(os.path.join(d, n), root) for n in names}
    return out


def check_install(a, tmp, fail):
    prefix = os.path.join(tmp, "prefix")
    r = run([a.cmake, "--install", a.build, "--prefix", prefix])
    if r.returncode != 0:
        fail(f"cmake --install: exit {r.returncode}\n{r.stdout}{r.stderr}")
        return
    check_tree(prefix, files_under(prefix), fail, a.source, a.version, same_as=a.binary)


def deb_fields(deb):
    """The control fields, continuation lines joined to their field."""
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line[:1] in (" ", "\t") and key:
            fields[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_deb(a, tmp, fail):
    out = os.path.join(tmp, "out")
    r = run([a.cpack, "--config", os.path.join(a.build, "CPackConfig.cmake"), "-G", "DEB", "-B", out])
    if r.returncode != 0:
        fail(f"cpack -G DEB: exit {r.returncode}\n{r.stdout}{r.stderr}")
        return
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    name = f"{APP}-{a.version}-{arch}.deb"
    made = sorted(f for f in os.listdir(out) if f.endswith(".deb"))
    if made != [name]:
        fail(f"cpack made {made}, want [{name!r}]")
        return
    deb = os.path.join(out, name)

    fields = deb_fields(deb)
    for key, want in [("Package", APP), ("Version", a.version), ("Architecture", arch), ("Section", "games")]:
        if fields.get(key) != want:
            fail(f"{name}: {key}: {fields.get(key)!r}, want {want!r}")
    depends = {re.sub(r"\s*\(.*\)", "", d).strip()
               for d in re.split(r"[,|]", fields.get("Depends", "")) if d.strip()}
    for lib in ["libsdl2", "libcurl"]:
        if not any(d.startswith(lib) for d in depends):
            fail(f"{name}: Depends {sorted(depends)} names no {lib} package")
    # CPack's stock text stands in when the project gives no description.
    description = fields.get("Description", "")
    if "\n" not in description or "CPack" in description:
        fail(f"{name}: no description of its own: {description!r}")

    # The listing: regular files only, all of them under /usr.
    files = set()
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        parts = line.split(None, 5)
        if len(parts) < 6:
            continue
        path = parts[5].split(" -> ")[0]
        if not path.startswith("./usr/"):
            fail(f"{name} puts {path} outside /usr")
        elif parts[0].startswith("-"):
            files.add(path[len("./usr/"):])
    root = os.path.join(tmp, "root")
    r = run(["dpkg-deb", "-x", deb, root])
    if r.returncode != 0:
        fail(f"dpkg-deb -x: exit {r.returncode}: {r.stderr}")
        return
    check_tree(os.path.join(root, "usr"), files, fail, a.source, a.version)
    # Debug information beside the package, named after it; the program keeps the dynamic
    # symbols its crash report names functions by (-rdynamic).
    program = os.path.join(root, "usr", PROGRAM)
    if PROGRAM in files:
        for p in debug_apart.problems("objdump", "objcopy", program, os.path.join(out, f"{APP}-{a.version}-{arch}.debug")):
            fail(f"{name}: {p}")
        if "runWindow" not in run(["objdump", "-T", program]).stdout:
            fail(f"{name}: the shipped {PROGRAM} has lost the dynamic symbols its crash report reads")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--binary", required=True, help="the built program")
    p.add_argument("--source", required=True)
    p.add_argument("--version", required=True, help="the project() version")
    p.add_argument("--work", required=True)
    p.add_argument("--cmake", default="cmake")
    p.add_argument("--cpack", default="cpack")
    p.add_argument("--appstream-id", required=True)
    p.add_argument("kind", choices=["install", "deb"])
    a = p.parse_args()
    global METAINFO
    METAINFO = f"share/metainfo/{a.appstream_id}.metainfo.xml"

    needed = ["desktop-file-validate", "appstreamcli"] + (["dpkg", "dpkg-deb", "dpkg-shlibdeps", "objdump", "objcopy"] if a.kind == "deb" else [])
    absent = [t for t in needed if not shutil.which(t)]
    if absent:
        print(f"missing {' '.join(absent)}: run tools/deps.sh", file=sys.stderr)
        return 1

    os.makedirs(a.work, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix=f"{a.kind}-", dir=a.work)
    fail = Failures()
    {"install": check_install, "deb": check_deb}[a.kind](a, tmp, fail)
    if fail.all:
        print("\n".join(fail.all), file=sys.stderr)
        print(f"{a.kind}: {len(fail.all)} problems; the files are in {tmp}", file=sys.stderr)
        return 1
    shutil.rmtree(tmp)
    print(f"{a.kind}: every file in place")
    return 0


if __name__ == "__main__":
    sys.exit(main())
