#!/usr/bin/env bash
# CPack's ZIP: the program at its top, without its debug information (that is beside the ZIP,
# named by the exe's debuglink) but with the symbols its crash report names functions by,
# exporting nothing of the libraries it links, its 256-px icon a PNG frame, and the licence
# texts of what it links, each once.
set -euo pipefail
build=$1 cpack=$2 objdump=$3 objcopy=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && "$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { tail -n 30 "$tmp/cpack.log" >&2; exit 1; }
zips=("$tmp"/out/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "no single ZIP in $tmp/out" >&2; ls -la "$tmp/out" >&2; exit 1; }
name=$(basename "${zips[0]}")
echo "made $name"
case $name in corvane-launcher-*-windows-x64.zip) ;; *) echo "unexpected name $name" >&2; exit 1 ;; esac
list=$(python3 - "${zips[0]}" <<'PY'
import sys, zipfile
for n in zipfile.ZipFile(sys.argv[1]).namelist():
    print(n)
PY
)
fail=0
need() { grep -qx "$1" <<<"$list" || { echo "missing from the ZIP: $1" >&2; fail=1; }; }
need corvane-launcher.exe
need licences/fonts/LICENSE.txt
for lib in libsdl2 cairo freetype harfbuzz libpng1.6 pixman curl libzip re2 zlib; do
  grep -q "^licences/$lib/" <<<"$list" || { echo "no licence for $lib in the ZIP" >&2; fail=1; }
done
if grep -q "^licences/googletest/" <<<"$list"; then echo "the ZIP ships the test library's licence" >&2; fail=1; fi
if grep -Eiq '\.dll$' <<<"$list"; then echo "the ZIP holds a DLL" >&2; fail=1; fi
python3 - "${zips[0]}" "$tmp" <<'PY' || fail=1
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
z.extract("corvane-launcher.exe", sys.argv[2])
seen, bad = {}, 0
for n in z.namelist():
    if n.startswith("licences/") and not n.endswith("/") and not n.endswith("/copyright"):
        h = hashlib.sha256(z.read(n)).hexdigest()
        if h in seen:
            print(f"the same licence text twice: {seen[h]} and {n}", file=sys.stderr)
            bad = 1
        seen.setdefault(h, n)
sys.exit(bad)
PY
exe=$tmp/corvane-launcher.exe
echo "the shipped exe: $(stat -c %s "$exe") bytes"
"$objdump" -h "$exe" >"$tmp/sections"
"$objdump" -t "$exe" >"$tmp/symbols"
if grep -q '\.debug_' "$tmp/sections"; then echo "the shipped exe carries debug information" >&2; fail=1; fi
python3 -B "$(dirname "$0")/../package/debug_apart.py" --objdump "$objdump" --objcopy "$objcopy" \
  "$exe" "$tmp/out/${name%.zip}.debug" || fail=1
grep -q 'runWindow' "$tmp/symbols" || { echo "the shipped exe has lost its symbol table" >&2; fail=1; }
# A program exports nothing: the static libraries' own exports (pixman marks its functions
# for a DLL) stay inside.
"$objdump" -p "$exe" >"$tmp/headers"
if grep -q '^\[Ordinal/Name Pointer\] Table' "$tmp/headers"; then
  echo "the shipped exe exports $(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$tmp/headers" | grep -c '^[[:space:]]*\[') functions, as:" >&2
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$tmp/headers" | sed -n 2,4p >&2
  fail=1
fi
# The icon's 256-px frame is a PNG, as Windows expects of it, not a bitmap.
python3 - "$exe" <<'PY' || fail=1
import struct, sys
pe = open(sys.argv[1], "rb").read()
nt = struct.unpack_from("<I", pe, 0x3c)[0]
nsec, optsize = struct.unpack_from("<H", pe, nt + 6)[0], struct.unpack_from("<H", pe, nt + 20)[0]
opt = nt + 24
rsrc_rva = struct.unpack_from("<I", pe, opt + 112 + 2 * 8)[0]  # the resource directory (PE32+)
secs = [struct.unpack_from("<8sIIII", pe, opt + optsize + 40 * i) for i in range(nsec)]
def off(rva):
    for name, vsize, va, rawsize, raw in secs:
        if va <= rva < va + max(vsize, rawsize):
            return raw + rva - va
    raise SystemExit("the exe has no resource section")
base = off(rsrc_rva)
def entries(at):
    named, ids = struct.unpack_from("<HH", pe, at + 12)
    for i in range(named + ids):
        key, val = struct.unpack_from("<II", pe, at + 16 + 8 * i)
        yield key, val
frames = []
for key, val in entries(base):
    if key != 3:  # RT_ICON
        continue
    for _, v2 in entries(base + (val & 0x7fffffff)):
        for _, v3 in entries(base + (v2 & 0x7fffffff)):
            rva, size = struct.unpack_from("<II", pe, base + v3)
            data = pe[off(rva):off(rva) + size]
            if data[:8] == b"\x89PNG\r\n\x1a\n":
                frames.append(("png", struct.unpack_from(">I", data, 16)[0], size))
            else:
                frames.append(("bitmap", struct.unpack_from("<i", data, 4)[0], size))
big = [f for f in frames if f[1] >= 256]
if not big or any(kind != "png" for kind, _, _ in big):
    print(f"the icon's 256-px frame is not a PNG: {frames}", file=sys.stderr)
    sys.exit(1)
print("icon frames:", ", ".join(f"{w} px {kind} {size} bytes" for kind, w, size in frames))
PY
exit $fail
