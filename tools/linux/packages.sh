#!/usr/bin/env bash
# Installs the Debian packages that the self-contained Linux build needs, when any is missing:
# the build tools the libraries' own build systems use, the desktop's headers that SDL's
# run-time loading compiles against (no library of theirs is linked), and what its test uses.
# Asks apt only when something is not installed yet.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build make pkg-config meson autoconf automake libtool gtk-doc-tools
  gperf unicode-data python3 python3-six perl dpkg-dev xz-utils nlohmann-json3-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev
  libxinerama-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev libegl-dev
  libgl-dev libdbus-1-dev libudev-dev
  imagemagick openssl xvfb xauth xdotool x11-xserver-utils
)
bash "$(dirname "${BASH_SOURCE[0]}")/../install-missing.sh" "${pkgs[@]}"
