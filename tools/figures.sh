#!/usr/bin/env bash
# Builds the release binary and prints the figures a player can compare, measured here:
# exec to first frame, memory and CPU at rest, CPU on the work screen, the installed size
# (.deb, and the Windows ZIP when build-win holds a Windows build), and download + unpack of
# a big archive beside curl + unzip in the same run. The README's figures table is its output.
#   bash tools/figures.sh      (JOBS=N builds on N cores, on a shared machine)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/deps.sh
dir=build-release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target corvane-launcher corvane-standin unzip_peak corvane-icons >/dev/null
(cd "$dir" && rm -f corvane-launcher-*.deb && cpack -G DEB >/dev/null 2>&1)
bash bench/unzip-archives.sh "$dir/bench-data"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
zip=
if [ -f build-win/CPackConfig.cmake ] && [ -f build-win/corvane-launcher.exe ]; then
  (cd "$tmp" && cpack --config "$root/build-win/CPackConfig.cmake" -G ZIP -B "$tmp/win" >/dev/null) &&
    zip=$(ls "$tmp"/win/*.zip)
fi
xvfb-run -a -s "-screen 0 1920x1200x24" python3 -B tools/figures.py --build "$dir" --source . \
  --archive "$dir/bench-data/big.zip" --windows-zip "$zip"
