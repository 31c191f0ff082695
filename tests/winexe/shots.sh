#!/usr/bin/env bash
# -shots under Wine writes the same screens, named the same and of the same size, as the
# Linux program on the same display.
set -euo pipefail
wine=$1 exe=$2 linux=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/linux" "$tmp/windows"
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config "$linux" -shots "$tmp/linux"
(cd "$tmp/windows" && "$wine" "$exe" -shots .)
describe() { (cd "$1" && for f in $(ls | sort); do echo "$f $(identify -format '%wx%h' "$f")"; done); }
a=$(describe "$tmp/linux") b=$(describe "$tmp/windows")
echo "Linux:"; echo "$a"
echo "Windows:"; echo "$b"
[ -n "$a" ] || { echo "the Linux program wrote no screens" >&2; exit 1; }
[ "$a" = "$b" ] || { echo "the screens differ" >&2; exit 1; }
