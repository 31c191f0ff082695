#!/usr/bin/env bash
# The demo project's setup: a few seconds of numbered steps with some colour and a CR
# progress counter, as a real setup would print them, then a launcher for the game.
# DEMO_STEP_DELAY paces the counter; DEMO_FAIL fails step 4, DEMO_FAIL_WHILE=FILE fails it
# while FILE exists; DEMO_HOLD keeps step 3 compiling, with helpers beneath it, until stopped.
# DEMO_NINJA prints the steps as Ninja does on a terminal: one status line redrawn in place,
# no line feed; DEMO_COMPILE_ERROR fails step 4 as a compiler does, the error under warnings;
# DEMO_REPLAY=FILE prints a recorded terminal output (tests/fixtures/term) at step 3.
set -u
base="" harbour="" only=""
for a in "$@"; do
  case "$a" in
    --base-pak=*) base=${a#*=} ;;
    --harbour-pak=*) harbour=${a#*=} ;;
    --only=*) only=${a#*=} ;;
  esac
done
if [ -n "${DEMO_NINJA:-}" ]; then
  step() { printf '\r[%d/%d] %s\033[K' "$1" 5 "$2"; }
  counter() { sleep "$(awk "BEGIN { print 7 * ${DEMO_STEP_DELAY:-0.15} }")"; }
else
  step() { printf '\033[1;36m[%d/%d]\033[0m %s\n' "$1" 5 "$2"; }
  counter() {
    for p in 10 25 40 55 70 85 100; do printf '\r  %3d%%' "$p"; sleep "${DEMO_STEP_DELAY:-0.15}"; done
    printf '\n'
  }
fi
step 1 "Checking the game files"
for f in "$base" "$harbour"; do
  if [ ! -f "$f" ]; then
    printf '  \033[31mmissing:\033[0m %s\n' "$f"
    echo "Setup stopped: the game file $(basename "$f") is missing from the game folder"
    exit 3
  fi
done
echo "  found $(basename "$base") and $(basename "$harbour")"
step 2 "Copying your copy of the game into the build's game folder"
mkdir -p game && cp "$base" "$harbour" game/
counter
step 3 "Compiling the engine"
[ -n "${DEMO_REPLAY:-}" ] && cat "$DEMO_REPLAY"
if [ -n "${DEMO_HOLD:-}" ]; then
  # A compile server in a session of its own, a worker loop, and a daemon left behind as an
  # orphan in a session of its own: all must end with the setup.
  echo "  compiling until stopped"
  setsid sleep 600 &
  setsid bash -c 'sleep 600 &'
  (while :; do sleep 1; done) &
  wait
fi
counter
[ -n "$only" ] && echo "  with the parts: $only"
step 4 "Packing the harbour assets"
counter
if [ -n "${DEMO_COMPILE_ERROR:-}" ]; then
  printf '\n\033[31mFAILED: \033[0msrc/mixer.c.o\n'
  printf '\033[01m\033[Ksrc/mixer.c:214:9:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[K'
  printf "'window_lenght' undeclared (first use in this function)\n"
  for i in $(seq 1 30); do
    printf '\033[01m\033[Ksrc/mixer.c:%d:5:\033[m\033[K \033[01;35m\033[Kwarning: \033[m\033[Kunused variable %d\n' $((300 + i)) "$i"
  done
  printf 'ninja: build stopped: subcommand failed.\n'
  exit 1
fi
if [ -n "${DEMO_FAIL:-}" ] || { [ -n "${DEMO_FAIL_WHILE:-}" ] && [ -e "$DEMO_FAIL_WHILE" ]; }; then
  echo "Setup stopped: the demo was told to fail at step 4"
  exit 1
fi
step 5 "Writing the launcher"
cat > "Tidewright Isles (corvane).sh" <<'SH'
#!/bin/sh
# Starts the rebuilt game; the demo only leaves a mark that it ran, and who started it.
cd "$(dirname "$0")" && echo "played $(date) CORVANE_LAUNCHER=${CORVANE_LAUNCHER:-}" > played.txt
SH
chmod +x "Tidewright Isles (corvane).sh"
echo "  done"
