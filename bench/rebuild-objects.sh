#!/usr/bin/env bash
# A real CMake + Ninja project put on disk by the launcher's own download and unpack (unzip_peak
# against the stand-in, which makes the archive from a folder on each request), built, then
# fetched again with one source file changed upstream and built again, then fetched once more
# unchanged: prints how many objects each build compiled (goal: all, then 1, then 0).
# Usage: rebuild-objects.sh BUILD_DIR (a build with CORVANE_BENCH=ON)
set -euo pipefail
build=$(cd "${1:?usage: rebuild-objects.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
standin=
trap '[ -z "$standin" ] || kill "$standin" 2>/dev/null; rm -rf "$work"' EXIT
src=$work/src dest=$work/builds/proj
mkdir -p "$src/src"
cat > "$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(rebuild C)
file(GLOB parts src/*.c)
add_executable(rebuild ${parts})
CMAKE
for i in $(seq 40); do printf 'int part%d(void) { return %d; }\n' "$i" "$i" > "$src/src/part$i.c"; done
printf 'int main(void) { return 0; }\n' > "$src/src/main.c"

coproc STANDIN { exec "$build/tools/standin/corvane-standin" -repo "bench/proj=$src"; }
standin=$STANDIN_PID
read -r url <&"${STANDIN[0]}"
fetch() { CORVANE_GITHUB_URL=$url "$build/bench/unzip_peak" bench/proj "$1" "$dest" 4 >/dev/null; }
compiled() { ninja -C "$dest/_build" | grep -c "Building C object" || true; }

fetch r1
cmake -S "$dest" -B "$dest/_build" -G Ninja >/dev/null
first=$(compiled)
printf 'int part7(void) { return 70; }\n' > "$src/src/part7.c"
fetch r2
second=$(compiled)
fetch r2
third=$(compiled)
echo "objects compiled: first build $first; one source file changed upstream $second; nothing changed $third"
