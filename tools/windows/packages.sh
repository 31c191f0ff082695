#!/usr/bin/env bash
# Installs the Debian packages that the Windows cross-build needs, when any is missing:
# the mingw-w64 posix-threads compilers, the build tools the libraries' own build systems
# use, and Wine to run what comes out. Asks apt only when something is not installed yet.
set -euo pipefail
pkgs=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev nlohmann-json3-dev
  cmake ninja-build make pkg-config meson autoconf automake libtool gtk-doc-tools
  unicode-data python3 python3-six perl dpkg-dev xz-utils
  wine64 xvfb xauth imagemagick
)
bash "$(dirname "${BASH_SOURCE[0]}")/../install-missing.sh" "${pkgs[@]}"
