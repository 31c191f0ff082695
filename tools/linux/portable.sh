#!/usr/bin/env bash
# The self-contained Linux package: installs what is missing, builds the static libraries
# (tools/linux/deps.sh, cached), builds the program against them in build-portable/ (or
# PORTABLE_DIR), checks that it needs nothing but glibc, keeps its debug information apart and
# makes corvane-launcher-linux-x86_64.tar.gz there:
#   corvane-launcher/README.txt, bin/corvane-launcher, share/{applications,icons,metainfo},
#   share/doc/corvane-launcher/{fonts,licences}
# with corvane-launcher.debug beside the tarball (the program names it by --add-gnu-debuglink).
#   tools/linux/portable.sh [cmake -D options for the build]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
dir=${PORTABLE_DIR:-build-portable}
jobs=$(nproc)
say() { echo "portable.sh: $*" >&2; }

bash tools/linux/packages.sh
prefix=$(bash tools/linux/deps.sh | tail -n 1)
[ -f "$prefix/.complete" ] || { say "deps.sh gave no prefix"; exit 1; }
say "libraries in $prefix"

# The libraries' places are cached in the build: a new prefix needs a new build folder.
[ "$(cat "$dir/.prefix" 2>/dev/null)" = "$prefix" ] || rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-portable.cmake" \
  -DCORVANE_LINUX_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF "$@"
echo "$prefix" > "$dir/.prefix"
cmake --build "$dir" -j "$jobs" --target corvane-launcher corvane-icons

stage=$dir/portable
top=$stage/corvane-launcher
rm -rf "$stage"
cmake --install "$dir" --prefix "$top" >/dev/null
program=$top/bin/corvane-launcher

# Only glibc's own libraries; anything else would have to be on the player's system.
allowed=" libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-x86-64.so.2 "
needed=$(readelf -d "$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
for lib in $needed; do
  case $allowed in *" $lib "*) ;; *) say "$program needs $lib, which is not part of glibc"; exit 1 ;; esac
done
# The newest glibc symbol version it binds: the oldest glibc it runs on.
glibc=$(objdump -T "$program" | grep -oE 'GLIBC_[0-9]+(\.[0-9]+)+' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
say "needs only $(echo $needed) (glibc $glibc or newer)"

# The debug information goes beside the tarball; the program keeps its symbol table.
objcopy --only-keep-debug "$program" "$dir/corvane-launcher.debug"
objcopy --strip-debug --add-gnu-debuglink="$dir/corvane-launcher.debug" "$program"

cp -r "$prefix/share/licenses" "$top/share/doc/corvane-launcher/licences"
rm -rf "$top/share/doc/corvane-launcher/licences/SDL2"  # SDL's own copy beside Debian's libsdl2
version=$(sed -nE 's/^project\(corvane-launcher VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$glibc/g" tools/linux/portable-readme.txt > "$top/README.txt"

tarball=$dir/corvane-launcher-linux-x86_64.tar.gz
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$tarball" corvane-launcher
say "made $tarball ($(du -h "$tarball" | cut -f1)) and $dir/corvane-launcher.debug"
