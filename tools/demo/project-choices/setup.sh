#!/usr/bin/env bash
# The second demo project's setup: one step per ticked part between a check and a finish,
# so the step count follows {choices}; the map editor part adds a second launcher.
# DEMO_STEP_DELAY paces the counters.
set -u
game="" parts=""
for a in "$@"; do
  case "$a" in
    --game=*) game=${a#*=} ;;
    --parts=*) parts=${a#*=} ;;
  esac
done
IFS=, read -r -a picked <<<"$parts"
total=$((${#picked[@]} + 2))
n=0
step() { n=$((n + 1)); printf '\033[1;35m[%d/%d]\033[0m %s\n' "$n" "$total" "$1"; }
counter() {
  for p in 20 40 60 80 100; do printf '\r  %3d%%' "$p"; sleep "${DEMO_STEP_DELAY:-0.15}"; done
  printf '\n'
}
step "Checking the game files"
if [ ! -f "$game/skerry.dat" ]; then
  echo "Setup stopped: skerry.dat is missing from $game"
  exit 3
fi
for part in "${picked[@]}"; do
  step "Building the part $part"
  counter
done
step "Writing the launchers"
printf '%s\n' "$parts" > parts.txt
write() {
  printf '#!/bin/sh\n# Starts the rebuilt %s; the demo only leaves a mark that it ran.\ncd "$(dirname "$0")" && date > "%s.played"\n' "$1" "$2" > "$1 (corvane).sh"
  chmod +x "$1 (corvane).sh"
}
write "Skerry Lights" game
case ",$parts," in *,editor,*) write "Skerry Lights Editor" editor ;; esac
echo "  done: parts ${parts:-none}"
