#!/usr/bin/env bash
# Installs what is missing, makes the self-contained Linux package (tools/linux/portable.sh, its
# static libraries cached in ~/.cache), builds from nothing and runs every test through CTest,
# the package's own test included; then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded parts
# under ThreadSanitizer, and each fuzzer for a few seconds; last the Windows edition, cross-built,
# with its tests under Wine (tools/windows/test.sh). SANITIZE=0 leaves out the sanitizer runs
# and the fuzzers, WINDOWS=0 the Windows edition, PORTABLE=0 the self-contained package (its
# test is then skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=${BUILD_DIR:-build-test}
jobs=$(nproc)
portable=()
if [ "${PORTABLE:-1}" != 0 ]; then
  started=$(date +%s)
  rm -rf "$dir-portable"
  PORTABLE_DIR="$dir-portable" bash tools/linux/portable.sh
  echo "test.sh: the self-contained package took $(( $(date +%s) - started )) s"
  portable=(-DCORVANE_PORTABLE_TARBALL="$PWD/$dir-portable/corvane-launcher-linux-x86_64.tar.gz")
fi
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON "${portable[@]}"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

if [ "${SANITIZE:-1}" != 0 ]; then
  # Every test, the end-to-end ones included; a report ends the test with a failure.
  rm -rf "$dir-asan"
  cmake -S . -B "$dir-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_TESTS=ON -DCORVANE_SANITIZE=address
  cmake --build "$dir-asan" -j "$jobs"
  ctest --test-dir "$dir-asan" --output-on-failure -j "$jobs"

  # The build pipeline, the frame loop's deferred queue, the pseudo terminal and the fetch tasks.
  rm -rf "$dir-tsan"
  cmake -S . -B "$dir-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_TESTS=ON -DCORVANE_SANITIZE=thread \
    "-DCORVANE_TEST_FOLDERS=pipeline;app;term;catalog"
  cmake --build "$dir-tsan" -j "$jobs"
  ctest --test-dir "$dir-tsan" --output-on-failure -j "$jobs"

  rm -rf "$dir-fuzz"
  FUZZ_DIR="$dir-fuzz" bash tools/fuzz.sh "${FUZZ_SECONDS:-7}"
fi

if [ "${WINDOWS:-1}" != 0 ]; then
  CORVANE_LINUX_LAUNCHER="$PWD/$dir/src/corvane-launcher" bash tools/windows/test.sh
fi
