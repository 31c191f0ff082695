#!/usr/bin/env bash
# The Windows program itself under Wine, started with -build against the stand-in: while long
# paths are off, a source whose paths pass 259 characters stops the build before unpacking,
# with the sentence that names the limit; with LongPathsEnabled set the same source unpacks.
# A Wine prefix of its own, since the test changes the registry.
set -euo pipefail
wine=$1 exe=$2 standin=$3
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; "$wine" --wait 2>/dev/null || true; rm -rf "$tmp"' EXIT

# The project: a file 40 characters long two folders of 100 below the project's folder.
d1=$(printf 'd%.0s' $(seq 100)) d2=$(printf 'e%.0s' $(seq 100)) f=$(printf 'f%.0s' $(seq 36)).txt
mkdir -p "$tmp/project/$d1/$d2" "$tmp/game" "$tmp/b"
echo far > "$tmp/project/$d1/$d2/$f"
echo 'echo setup' > "$tmp/project/setup.sh"
touch "$tmp/game/base.pak" "$tmp/game/harbour.pak"
out=$tmp/standin.out
"$standin" -repo "tidewright-works/tidewright-native=$tmp/project" >"$out" &
pid=$!
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
url=$(head -n 1 "$out")
[ -n "$url" ] || { echo "the stand-in printed no address" >&2; exit 1; }
export CORVANE_GITHUB_URL=$url CORVANE_GITHUB_API_URL=$url CORVANE_GITHUB_RAW_URL=$url

winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
appdata=$("$wine" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
config=$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')/corvane-launcher
mkdir -p "$config"
root=$(winpath "$tmp/b")
printf '{"root": "%s", "game": "%s", "built": "", "picked": null}' \
  "${root//\\/\\\\}" "$(winpath "$tmp/game" | sed 's/\\/\\\\/g')" >"$config/tidewright-native.json"
echo "build root $root; the state in $config"

# Runs the program until the running log records the build's end; prints that line.
build() {
  : >"$config/launcher.log"
  "$wine" "$exe" -build &
  local run=$! line=
  for _ in $(seq 600); do
    line=$(grep -a 'setup exit' "$config/launcher.log" || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  "$wine" taskkill /f /im corvane-launcher.exe >/dev/null 2>&1 || true
  wait $run 2>/dev/null || true
  echo "$line"
}

fail=0
line=$(build)
echo "long paths off: $line"
grep -q 'setup exit -1: The build would make paths of [0-9]* characters, and Windows takes at most 259 while its long paths are off. Choose a shorter build folder, such as C:\\corvane.' <<<"$line" ||
  { echo "no sentence naming the limit" >&2; fail=1; }
[ ! -e "$tmp/b/tidewright-native" ] || { echo "something was unpacked" >&2; ls -R "$tmp/b" | head >&2; fail=1; }

"$wine" reg add 'HKLM\SYSTEM\CurrentControlSet\Control\FileSystem' /v LongPathsEnabled /t REG_DWORD /d 1 /f >/dev/null
line=$(build)
echo "long paths on: $line"
grep -q 'would make paths' <<<"$line" && { echo "refused with long paths on" >&2; fail=1; }
[ -f "$tmp/b/tidewright-native/$d1/$d2/$f" ] || { echo "the deep file was not unpacked" >&2; fail=1; }
exit $fail
