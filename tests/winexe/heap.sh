#!/usr/bin/env bash
# A Windows program run through the Wine runner, and a program it starts, keep their heap
# right after Wine's loader, nowhere near the shared user data Wine maps at 0x7ffe0000 (a
# heap placed there kills the process before it runs). Skips where the system does not let
# address randomization be turned off.
set -uo pipefail
wine=$1 helper=$2
setarch -R true 2>/dev/null || { echo "address randomization cannot be turned off here"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
marker=$dir/heap-marker
"$wine" cmd /c "$helper" sleep "Z:$marker" 6 >/dev/null 2>&1 &
run=$!

# The Wine processes of this run, once they are there (a fresh prefix is set up first): the
# loader is mapped in each (cmd.exe and helper.exe).
checked=0 bad=0
for _ in $(seq 600); do
  kill -0 $run 2>/dev/null || break
  checked=0
  for pid in $(pgrep -f -- "$marker"); do
    grep -q '/wine64$' "/proc/$pid/maps" 2>/dev/null || continue
    heap=$(awk '/\[heap\]$/ { split($1, r, "-"); print r[1]; exit }' "/proc/$pid/maps" 2>/dev/null)
    [ -n "$heap" ] || continue
    checked=$((checked + 1))
    # The loader ends at 0x7d005000; without randomization its heap starts there.
    if [ $((16#$heap)) -ge $((16#7e000000)) ]; then
      echo "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) has its heap at 0x$heap" >&2
      bad=1
    fi
  done
  [ $checked -ge 2 ] && break
  sleep 0.1
done
wait $run
[ $checked -ge 2 ] || { echo "found $checked Wine processes of the run to look at, not 2" >&2; exit 1; }
[ $bad -eq 0 ] || exit 1
echo "both heaps start right after the loader"
