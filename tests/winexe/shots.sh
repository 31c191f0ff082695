#!/usr/bin/env bash
# -shots under Wine writes the same screens, named the same, as the Linux program on the same
# display, each the Linux one's size times the scale: with a scale of 2 the Windows program
# runs in a Wine prefix of its own whose displays are set to 192 DPI.
set -euo pipefail
wine=$1 exe=$2 linux=$3 scale=${4:-1}
tmp=$(mktemp -d)
trap '[ "$scale" = 1 ] || "$wine" --wait; rm -rf "$tmp"' EXIT
mkdir "$tmp/linux" "$tmp/windows"
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config "$linux" -shots "$tmp/linux"
if [ "$scale" != 1 ]; then
  export WINEPREFIX=$tmp/prefix
  dpi=$((96 * scale))
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null
  "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null
  "$wine" wineboot --shutdown >/dev/null 2>&1 || true  # the new DPI holds from the next start
fi
(cd "$tmp/windows" && "$wine" "$exe" -shots .)
describe() { # name and size of each picture, the size times $2
  (cd "$1" && for f in $(ls | sort); do
    identify -format "%w %h" "$f" | { read -r w h; echo "$f $((w * $2))x$((h * $2))"; }
  done)
}
a=$(describe "$tmp/linux" "$scale") b=$(describe "$tmp/windows" 1)
echo "Linux, times $scale:"; echo "$a"
echo "Windows:"; echo "$b"
[ -n "$a" ] || { echo "the Linux program wrote no screens" >&2; exit 1; }
[ "$a" = "$b" ] || { echo "the screens differ" >&2; exit 1; }
