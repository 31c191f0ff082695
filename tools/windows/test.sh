#!/usr/bin/env bash
# The Windows edition's checks: builds build-win (tools/windows/build.sh: packages, the cached
# static libraries, the probe) and runs its tests under wine64 on one Xvfb display, in a Wine
# prefix of its own that is thrown away afterwards. The Windows program's screens are compared
# with the Linux program's: CORVANE_LINUX_LAUNCHER, or the one tools/test.sh built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
linux=${CORVANE_LINUX_LAUNCHER:-$root/build-test/src/corvane-launcher}
if [ ! -x "$linux" ]; then
  echo "test.sh: no Linux launcher at $linux: run tools/test.sh first, or set CORVANE_LINUX_LAUNCHER" >&2
  exit 1
fi

bash tools/windows/build.sh -DCORVANE_LINUX_LAUNCHER="$linux"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine-test-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
trap 'rm -rf "$WINEPREFIX"' EXIT
xvfb-run -a -s "-screen 0 1920x1200x24" bash -c \
  'ctest --test-dir build-win --output-on-failure -j "$(nproc)"; rc=$?; tools/windows/wine.sh --wait; exit $rc'
