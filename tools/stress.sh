#!/usr/bin/env bash
# Runs the tests that start servers, processes or threads (the CTest label "stress") 30 times
# each, several at once, so that a race which shows once in twenty runs shows here; a failure
# or a hang (past the test's own time limit) fails the run. Not part of tools/test.sh: run it
# before landing a change to such a test. Arguments go to ctest (-R NAME for one test);
# STRESS_RUNS and STRESS_JOBS set the counts, BUILD_DIR the build (default build-stress).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-stress}
runs=${STRESS_RUNS:-30}
jobs=${STRESS_JOBS:-$(nproc)}
bash tools/deps.sh
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON
fi
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -L stress --repeat until-fail:"$runs" -j "$jobs" --output-on-failure "$@"
