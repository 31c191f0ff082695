#!/usr/bin/env bash
# CPack's ZIP: the program at its top, without its debug information but with the symbols
# its crash report names functions by, and the licence texts of what it links.
set -euo pipefail
build=$1 cpack=$2 objdump=$3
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
python3 - "${zips[0]}" "$tmp" <<'PY'
import sys, zipfile
zipfile.ZipFile(sys.argv[1]).extract("corvane-launcher.exe", sys.argv[2])
PY
exe=$tmp/corvane-launcher.exe
echo "the shipped exe: $(stat -c %s "$exe") bytes"
"$objdump" -h "$exe" >"$tmp/sections"
"$objdump" -t "$exe" >"$tmp/symbols"
if grep -q '\.debug_' "$tmp/sections"; then echo "the shipped exe carries debug information" >&2; fail=1; fi
grep -q 'runWindow' "$tmp/symbols" || { echo "the shipped exe has lost its symbol table" >&2; fail=1; }
exit $fail
