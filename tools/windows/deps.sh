#!/usr/bin/env bash
# Builds the Windows libraries, static, into a cache prefix outside the checkout and prints the
# prefix on standard output (everything else goes to standard error).
#
# The prefix is ${XDG_CACHE_HOME:-$HOME/.cache}/corvane-win-deps/<hash>, the hash taken over this
# script, tools/debsrc.sh, the toolchain file, the cross compiler's packages and the versions of the
# Debian source packages, so any change builds a new prefix and an unchanged one is found in seconds.
# Debian ships only zlib for mingw-w64; every other library is built from Debian's own source
# package, fetched through tools/debsrc.sh's private apt configuration (no root, nothing changed
# on the system), each with its own build system. Independent libraries build at the same time.
#
# Needs the packages of tools/windows/packages.sh. CORVANE_WIN_DEPS_JOBS overrides nproc.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/mingw-w64.cmake
triple=x86_64-w64-mingw32
jobs=${CORVANE_WIN_DEPS_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane-win-deps
mingw=/usr/$triple
cc=$triple-gcc-posix ar=$triple-gcc-ar-posix cflags=-O2  # plain C sources (libvterm, libdeflate)
deflate_archive=libdeflatestatic.lib  # what libdeflate's Makefile calls its static library here

name=deps.sh
source "$root/tools/debsrc.sh"

for tool in $triple-gcc-posix $triple-g++-posix $triple-windres cmake ninja meson make \
            autoreconf pkg-config apt-get dpkg-source perl python3; do
  command -v "$tool" >/dev/null || die "$tool is missing: run tools/windows/packages.sh"
done
[ -f $mingw/lib/libz.a ] || die "libz-mingw-w64-dev is missing: run tools/windows/packages.sh"
[ -f /usr/include/nlohmann/json.hpp ] || die "nlohmann-json3-dev is missing: run tools/windows/packages.sh"

mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9 # one run at a time per cache: two would build into the same prefix

debsrc_apt

# Debian source package of each library.
libs=(zlib png freetype harfbuzz pixman cairo sdl2 curl libzip libdeflate re2 gtest json vterm)
declare -A srcpkg=([png]=libpng1.6 [freetype]=freetype [harfbuzz]=harfbuzz [pixman]=pixman
  [cairo]=cairo [sdl2]=libsdl2 [curl]=curl [libzip]=libzip [libdeflate]=libdeflate [re2]=re2 [gtest]=googletest
  [vterm]=libvterm)
# What each needs built first.
declare -A needs=([zlib]="" [png]="zlib" [freetype]="zlib png" [harfbuzz]="freetype" [pixman]=""
  [cairo]="zlib png freetype pixman" [sdl2]="" [curl]="zlib" [libzip]="zlib" [libdeflate]="" [re2]="" [gtest]=""
  [json]="" [vterm]="")

debsrc_versions

pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
hash=$( {
  cat "${BASH_SOURCE[0]}" "$root/tools/debsrc.sh" "$toolchain"
  for p in gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
           mingw-w64-x86-64-dev libz-mingw-w64-dev nlohmann-json3-dev; do echo "$p $(pkgver $p)"; done
  debsrc_manifest
} | sha256sum | cut -c1-16)
debsrc_begin "$hash"  # exits with the prefix when it is whole already
say "building the Windows libraries into $prefix ($jobs cores)"

cat > "$work/cross.ini" <<EOF
[binaries]
c = '$triple-gcc-posix'
cpp = '$triple-g++-posix'
ar = '$triple-gcc-ar-posix'
strip = '$triple-strip'
windres = '$triple-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = ['$prefix/lib/pkgconfig', '$prefix/share/pkgconfig']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF

unset CC CXX CFLAGS CXXFLAGS LDFLAGS CPPFLAGS

cmake_lib() { # source folder, then the library's own options
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCORVANE_WIN_PREFIX="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@"
  cmake --build "$src/_build" -j "$jobs"
  cmake --install "$src/_build"
}

meson_lib() { # source folder, then the library's own options
  local src=$1; shift
  meson setup "$src/_build" "$src" --cross-file "$work/cross.ini" --prefix "$prefix" \
    --libdir lib --buildtype release --default-library static --wrap-mode nodownload "$@"
}

build_zlib() { # Debian's mingw zlib, copied in so the prefix holds every static archive
  cp $mingw/lib/libz.a "$prefix/lib/"
  cp $mingw/include/zlib.h $mingw/include/zconf.h "$prefix/include/"
  sed -e "s|^prefix=.*|prefix=$prefix|;s|^exec_prefix=.*|exec_prefix=\${prefix}|" \
      -e "s|^libdir=.*|libdir=\${prefix}/lib|;s|^sharedlibdir=.*|sharedlibdir=\${libdir}|" \
      -e "s|^includedir=.*|includedir=\${prefix}/include|" \
      $mingw/lib/pkgconfig/zlib.pc > "$prefix/lib/pkgconfig/zlib.pc"
}

build_cairo() {
  fetch cairo
  local s=$work/src/cairo
  # Debian's patches change configure.ac and Makefile.am.
  (cd "$s" && autoreconf -fi)
  await cairo
  # The win32 backend stays on: without it cairo-misc.c lacks _cairo_utf8_to_utf16.
  (cd "$s" && ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared \
      CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-gcc-ar-posix RANLIB=$triple-gcc-ranlib-posix \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
      --enable-win32=yes --enable-win32-font=yes \
      "${cairo_options[@]}")
  # Debian's export-symbol options clash with the Windows .def file; the other folders
  # (tests, perf, boilerplate) do not link for Windows and are not needed.
  make -C "$s/src" -j "$jobs" export_symbols=
  make -C "$s/src" install export_symbols=
  # cairo.pc leaves out the Windows libraries the win32 parts use, and the stack protector
  # that Debian's _FORTIFY_SOURCE build calls.
  sed -i -E 's/^(Libs:.*)$/\1 -lgdi32 -lmsimg32 -lssp/' "$prefix/lib/pkgconfig/cairo.pc"
}

build_sdl2() {
  fetch sdl2
  cmake_lib "$work/src/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_curl() {
  fetch curl; await curl
  cmake_lib "$work/src/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNICODE=ON -DCURL_ZLIB=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none \
    -DCURL_CA_PATH=none
}

build_libzip() {
  fetch libzip; await libzip
  cmake_lib "$work/src/libzip" -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_gtest() {
  fetch gtest
  cmake_lib "$work/src/gtest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}

# The licence texts of what a program built here links, for shipping beside it.
licences() {
  local f
  debsrc_licences "$prefix" png freetype harfbuzz pixman cairo sdl2 curl libzip libdeflate re2 gtest vterm
  for f in libz-mingw-w64-dev:zlib nlohmann-json3-dev:nlohmann-json mingw-w64-x86-64-dev:mingw-w64 \
           gcc-mingw-w64-base:gcc-runtime; do
    mkdir -p "$prefix/share/licenses/${f#*:}"
    cp "/usr/share/doc/${f%%:*}/copyright" "$prefix/share/licenses/${f#*:}/"
  done
}

debsrc_build_all "${libs[@]}"
debsrc_fold_pc "$prefix"
# curl names the zlib archive by its absolute path and lists the compiler's own libraries;
# its users must know the library is static, or they look for DLL imports.
sed -i -E -e "s| $prefix/lib/libz\\.a| -lz|g" -e 's/ -l(mingw32|gcc|gcc_s|moldname|mingwex|msvcrt|gcc_eh)\b//g' \
    -e 's/^(Cflags:.*)$/\1 -DCURL_STATICLIB/' "$prefix/lib/pkgconfig/libcurl.pc"
# The program has its own main (SDL_MAIN_HANDLED) and chooses its subsystem itself: test
# programs are console programs, the launcher a GUI one.
sed -i -E -e 's/ ?-Dmain=SDL_main//g; s/^(Cflags:.*)$/\1 -DSDL_MAIN_HANDLED/' \
    -e 's/ ?-lSDL2main//g; s/ ?-mwindows//g; s/ ?-lmingw32//g' "$prefix/lib/pkgconfig/sdl2.pc"
rm -f "$prefix"/lib/*.la

# Nothing in the prefix may lead to a DLL.
leftover=$(find "$prefix" \( -name '*.dll' -o -name '*.dll.a' \) -print)
[ -z "$leftover" ] || die "the prefix holds DLLs or import libraries: $leftover"

licences
debsrc_finish "$prefix" "$started"
echo "$prefix"
