#!/usr/bin/env bash
# Installs what building and running need when it is missing (tools/deps.sh run: no test tools),
# builds the launcher and runs it; arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target corvane-launcher
exec ./build/src/corvane-launcher "$@"
