#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time on its seed corpus: `bash tools/fuzz.sh [seconds] [name...]`
# (default 7 seconds each, every fuzzer). A crash or a disagreement fails the run and leaves
# the input that caused it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
seconds=${1:-7}
shift || true
dir=${FUZZ_DIR:-build-fuzz}
mkdir -p "$dir"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=fuzz \
  -DCORVANE_TESTS=OFF > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" --target fuzzers -j "$(nproc)"

# name, dictionary, longest input
targets=(
  "clean clean 4000"
  "pattern pattern 512"
  "vdf vdf 8192"
  "shortcuts shortcuts 8192"
  "manifest json 8192"
  "load json 8192"
  "newer json 8192"
  "catalog json 8192"
  "unzip zip 65536"
  "out out 8192"
)

want=("$@")
failed=0 passed=0
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  read -r name dict len <<<"$t"
  if [ ${#want[@]} -gt 0 ] && [[ ! " ${want[*]} " == *" $name "* ]]; then continue; fi
  work="$dir/corpus/$name"  # what the run learns; the committed seeds stay as they are
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -max_len="$len" -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$dir/artifacts/$name-" -print_final_stats=1)
  [ "$dict" != none ] && args+=(-dict="fuzz/dict/$dict.dict")
  echo "== fuzz_$name for ${seconds}s"
  if ! "$dir/fuzz/fuzz_$name" "${args[@]}" "$work" "fuzz/corpus/$name" > "$dir/fuzz_$name.log" 2>&1; then
    failed=$((failed + 1))
    grep -v '^#' "$dir/fuzz_$name.log" | tail -40
    echo "fuzz_$name FAILED (input saved under $dir/artifacts/)"
  else
    passed=$((passed + 1))
    grep -E '^Done' "$dir/fuzz_$name.log" || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
