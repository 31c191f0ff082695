#!/usr/bin/env bash
# The Windows build: installs what is missing, builds the static libraries (tools/windows/deps.sh,
# cached), proves them with the probe program under Wine, then configures and builds build-win/.
#   tools/windows/build.sh [--probe] [cmake -D options for build-win]
#     --probe  stop after the probe
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
probe_only=0
if [ "${1:-}" = --probe ]; then probe_only=1; shift; fi
jobs=$(nproc)

bash tools/windows/packages.sh
prefix=$(bash tools/windows/deps.sh | tail -n 1)
[ -f "$prefix/.complete" ] || { echo "build.sh: deps.sh gave no prefix" >&2; exit 1; }
echo "build.sh: libraries in $prefix"

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCORVANE_WIN_PREFIX="$prefix")

# The probe: every library linked statically, the resources compiled in; its imports must be
# Windows' own DLLs, and it must run under Wine (its window test on Xvfb).
cmake -S tools/windows/probe -B build-win/probe "${cross[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win/probe -j "$jobs"
bash tools/windows/imports.sh build-win/probe/probe.exe
xvfb-run -a -s "-screen 0 1280x800x24" bash -c \
  'ctest --test-dir build-win/probe --output-on-failure; rc=$?; tools/windows/wine.sh --wait; exit $rc'
echo "build.sh: probe passed; its text picture is build-win/probe/text.png"
[ $probe_only -eq 0 ] || exit 0

cmake -S . -B build-win "${cross[@]}" "$@"
cmake --build build-win -j "$jobs"
