#!/usr/bin/env bash
# Installs what is missing, builds the launcher and runs it; arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target corvane-launcher
exec ./build/src/corvane-launcher "$@"
