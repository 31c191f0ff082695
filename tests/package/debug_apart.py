# A shipped program whose debug information is kept apart: the program carries no debug
# sections, the file beside its package holds them, and the program's .gnu_debuglink names that
# file with its CRC, so a debugger finds it and no other. Used by package_test.py (the .deb) and
# tests/winexe/zip.sh (the Windows ZIP):
#   debug_apart.py --objdump OBJDUMP --objcopy OBJCOPY PROGRAM DEBUGFILE
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zlib


def sections(objdump, path):
    r = subprocess.run([objdump, "-h", path], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise OSError(f"{objdump} -h {path}: {r.stderr.strip()}")
    return set(re.findall(r"^\s*\d+\s+(\S+)", r.stdout, re.M))


def debuglink(objcopy, program):
    """The name and CRC that the program's .gnu_debuglink holds, or None without one."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "link")
        r = subprocess.run([objcopy, "--dump-section", f".gnu_debuglink={out}", program, os.path.join(tmp, "copy")],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0 or not os.path.isfile(out):
            return None
        data = open(out, "rb").read()
    # The name, NUL-terminated and padded to four bytes, then its file's CRC-32 (both targets
    # here are little-endian).
    end = data.find(b"\0")
    if end < 0 or len(data) < 4:
        return None
    return data[:end].decode(errors="replace"), int.from_bytes(data[-4:], "little")


def problems(objdump, objcopy, program, debug_file):
    name = os.path.basename(program)
    if not os.path.isfile(debug_file):
        return [f"no debug file {debug_file} beside the package"]
    out = []
    debug_sections = sections(objdump, debug_file)
    if ".debug_info" not in debug_sections:
        out.append(f"{os.path.basename(debug_file)} holds no .debug_info: {sorted(debug_sections)}")
    shipped = sorted(s for s in sections(objdump, program) if s.startswith(".debug_"))
    if shipped:
        out.append(f"the shipped {name} carries debug sections {shipped}")
    link = debuglink(objcopy, program)
    if link is None:
        out.append(f"the shipped {name} has no .gnu_debuglink")
    else:
        want_crc = zlib.crc32(open(debug_file, "rb").read())
        if link[0] != os.path.basename(debug_file):
            out.append(f"{name}'s debuglink names {link[0]!r}, not {os.path.basename(debug_file)!r}")
        elif link[1] != want_crc:
            out.append(f"{name}'s debuglink CRC {link[1]:08x} is not the debug file's {want_crc:08x}")
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--objdump", default="objdump")
    p.add_argument("--objcopy", default="objcopy")
    p.add_argument("program")
    p.add_argument("debug_file")
    a = p.parse_args()
    found = problems(a.objdump, a.objcopy, a.program, a.debug_file)
    for f in found:
        print(f, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
