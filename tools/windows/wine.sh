#!/usr/bin/env bash
# Runs a Windows program under wine64 with a prefix of its own, so nothing touches ~/.wine:
# WINEPREFIX when set, else one per user in the temporary folder, made on first use.
# No debug chatter, and no winemenubuilder (saving a .lnk would write menus under $HOME);
# no Mono or Gecko installer either.
set -euo pipefail
wine=${CORVANE_WINE:-}
if [ -z "$wine" ]; then
  for w in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null || true)" "$(command -v wine 2>/dev/null || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
  done
fi
[ -n "$wine" ] || { echo "wine.sh: wine64 is not installed (tools/windows/packages.sh)" >&2; exit 127; }

export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/corvane-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}
export WINEARCH=win64

# Debian's Wine has no preloader, and the kernel places the loader's heap anywhere in the
# gigabyte above it: about one start in five thousand finds its heap where Wine needs the shared
# user data (0x7ffe0000), and that program dies before it runs ("failed to map the shared user
# data"; CreateProcess says "Internal error."). Without address randomization the heap starts
# right after the loader, far below. Where the system forbids that, programs run as they are.
norandom=()
if setarch -R true 2>/dev/null; then norandom=(setarch -R); fi

# Programs run in parallel (ctest -j): the first one sets the prefix up, the others wait until
# it is done. The mark is ours, written once wineboot is done: Wine's own files appear before
# the prefix is ready. The wineserver and Wine's own services (services.exe, winedevice.exe,
# ...) are started here, persistent and with no terminal: a program that started them would
# lend them its standard error, and its test would wait for them to end, long after it did.
wineserver=$(dirname "$wine")/wineserver
ready=$WINEPREFIX/.corvane-ready
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      # Without the lock's descriptor, which they would hold for as long as they run.
      "${norandom[@]}" "$wineserver" -p </dev/null >/dev/null 2>&1 9>&- || true
      "${norandom[@]}" "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# wine.sh --wait: once a run is done, ends what is left of this prefix's Windows programs and
# its persistent wineserver, and returns when they are gone (before the X display they use
# goes away, for example).
if [ "${1:-}" = --wait ]; then
  "$wineserver" -k 2>/dev/null || true
  exec "$wineserver" -w
fi
exec "${norandom[@]}" "$wine" "$@"
