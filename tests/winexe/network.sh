#!/usr/bin/env bash
# Starts the Linux stand-in for GitHub with the demo projects, points the Windows test program
# at it and runs that under Wine.
set -euo pipefail
wine=$1 test=$2 standin=$3 config=$4
out=$(mktemp)
"$standin" -config "$config" >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
url=$(head -n 1 "$out")
[ -n "$url" ] || { echo "the stand-in printed no address" >&2; exit 1; }
export CORVANE_GITHUB_URL=$url CORVANE_GITHUB_API_URL=$url CORVANE_GITHUB_RAW_URL=$url
"$wine" "$test"
