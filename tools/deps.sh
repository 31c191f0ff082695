#!/usr/bin/env bash
# Installs the Debian packages that are missing: `run` what building and running the launcher
# need, `test` (the default) those and what the tests, the package checks, the screenshots and
# the Windows cross-build need as well. Safe to run again: it asks apt only when something is
# not installed yet.
#   tools/deps.sh [run|test]
set -euo pipefail
run=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libx11-dev libcairo2-dev libharfbuzz-dev libfreetype-dev
  libcurl4-openssl-dev libssl-dev ca-certificates nlohmann-json3-dev libzip-dev libre2-dev libdeflate-dev zlib1g-dev
  libvterm-dev libfontconfig-dev
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick zip unzip python3 procps
  g++-mingw-w64-x86-64-posix
  dpkg-dev file desktop-file-utils appstream
  colorized-logs gettext
  fonts-dejavu-core tmux fonts-wqy-microhei fonts-symbola
  clang libclang-rt-14-dev
)
case "${1:-test}" in
  run) pkgs=("${run[@]}") ;;
  test) pkgs=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: tools/deps.sh [run|test]" >&2; exit 2 ;;
esac
bash "$(dirname "${BASH_SOURCE[0]}")/install-missing.sh" "${pkgs[@]}"
