#!/usr/bin/env bash
# A GUI program still answers a bad flag on the console it was started from, and exits 2.
set -uo pipefail
wine=$1 exe=$2
out=$("$wine" "$exe" -no-such-flag 2>&1)
rc=$?
echo "$out"
[ $rc -eq 2 ] || { echo "exit status $rc, not 2" >&2; exit 1; }
grep -q "flag provided but not defined: -no-such-flag" <<<"$out" || { echo "no complaint about the flag" >&2; exit 1; }
grep -q "Usage of corvane-launcher:" <<<"$out" || { echo "no usage text" >&2; exit 1; }
