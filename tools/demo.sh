#!/usr/bin/env bash
# The offline demo: builds the launcher, starts the local stand-in for GitHub with the demo
# projects, makes sample game folders and runs the launcher against them with a HOME of its
# own under build-demo, so none of the player's folders is touched. `bash tools/demo.sh all`
# shows the all-games edition over the demo catalog; other arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=single
if [ "${1:-}" = all ]; then mode=all; shift; fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display to open the window on (run it in a desktop session)" >&2
  exit 1
fi

bash tools/deps.sh
dir=build-demo
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON >/dev/null
if [ "$mode" = all ]; then launcher=$dir/tests/e2e/corvane-launcher-demo-all; else launcher=$dir/src/corvane-launcher; fi
cmake --build "$dir" -j "$(nproc)" --target corvane-standin "$(basename "$launcher")"

# A fresh world each run, so every run shows the whole road from the start screen.
work=$PWD/$dir/demo-$mode
rm -rf "$work"
mkdir -p "$work/home" "$work/config/corvane-launcher" "$work/builds"
game() {  # game FOLDER FILE...: a sample copy of a game
  mkdir -p "$work/games/$1"
  local d=$1; shift
  for f in "$@"; do echo "sample game data" > "$work/games/$d/$f"; done
}
seed() {  # seed PROJECT GAMEFOLDER: the state a player leaves by choosing the game folder once
  printf '{\n  "root": "%s",\n  "game": "%s",\n  "built": "",\n  "picked": null\n}' \
    "$work/builds" "$work/games/$2" > "$work/config/corvane-launcher/$1.json"
}
game tidewright base.pak harbour.pak
seed tidewright-native tidewright
if [ "$mode" = all ]; then
  game skerry skerry.dat music.ogg
  seed skerry-lights skerry
fi

"$dir/tools/standin/corvane-standin" -config tools/demo/standin.json >"$work/standin.url" 2>"$work/standin.err" &
standin=$!
trap 'kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$work/standin.url" ] && break
  kill -0 "$standin" 2>/dev/null || { cat "$work/standin.err" >&2; exit 1; }
  sleep 0.1
done
url=$(head -n 1 "$work/standin.url")
echo "demo: the stand-in for GitHub listens on $url"
echo "demo: home, state, logs and builds are under $work"

# The display's cookie is found through HOME unless XAUTHORITY names it.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then export XAUTHORITY=$HOME/.Xauthority; fi
set +e
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/home/.local/share \
  XDG_CACHE_HOME=$work/home/.cache CORVANE_GITHUB_URL=$url CORVANE_GITHUB_API_URL=$url \
  CORVANE_GITHUB_RAW_URL=$url DEMO_STEP_DELAY=${DEMO_STEP_DELAY:-0.3} "$launcher" "$@"
status=$?
set -e
echo "demo: the launcher ended with status $status"
exit "$status"
