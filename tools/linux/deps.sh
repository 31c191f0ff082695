#!/usr/bin/env bash
# Builds the libraries of the self-contained Linux program, static, into a cache prefix outside
# the checkout and prints the prefix on standard output (everything else goes to standard error).
#
# The prefix is ${XDG_CACHE_HOME:-$HOME/.cache}/corvane-linux-deps/<hash>, the hash taken over
# this script, tools/debsrc.sh, the compiler's packages and the versions of the Debian source
# packages, so any change builds a new prefix and an unchanged one is found in seconds. Every
# library is built from Debian's own source package with the native compiler (tools/debsrc.sh
# fetches them), each with its own build system; independent libraries build at the same time.
# SDL opens X11, Wayland and the rest of the desktop at run time, so only glibc is linked
# dynamically in the end.
#
# Needs the packages of tools/linux/packages.sh. CORVANE_LINUX_DEPS_JOBS overrides nproc.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
name=deps.sh
jobs=${CORVANE_LINUX_DEPS_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane-linux-deps
source "$root/tools/debsrc.sh"

for tool in gcc g++ cmake ninja meson make autoreconf gperf pkg-config apt-get dpkg-source perl python3; do
  command -v "$tool" >/dev/null || die "$tool is missing: run tools/linux/packages.sh"
done
[ -f /usr/include/nlohmann/json.hpp ] || die "nlohmann-json3-dev is missing: run tools/linux/packages.sh"
[ -f /usr/include/X11/Xlib.h ] || die "libx11-dev is missing: run tools/linux/packages.sh"

mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9 # one run at a time per cache: two would build into the same prefix
debsrc_apt

# Debian source package of each library.
libs=(zlib png freetype harfbuzz pixman cairo sdl2 openssl curl libzip libdeflate re2 vterm expat fontconfig json)
declare -A srcpkg=([zlib]=zlib [png]=libpng1.6 [freetype]=freetype [harfbuzz]=harfbuzz [pixman]=pixman
  [cairo]=cairo [sdl2]=libsdl2 [openssl]=openssl [curl]=curl [libzip]=libzip [libdeflate]=libdeflate
  [re2]=re2 [vterm]=libvterm [expat]=expat [fontconfig]=fontconfig)
# What each needs built first.
declare -A needs=([zlib]="" [png]="zlib" [freetype]="zlib png" [harfbuzz]="freetype" [pixman]=""
  [cairo]="zlib png freetype pixman" [sdl2]="" [openssl]="" [curl]="zlib openssl" [libzip]="zlib"
  [libdeflate]="" [re2]="" [vterm]="" [expat]="" [fontconfig]="freetype expat" [json]="")
debsrc_versions

pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
hash=$( {
  cat "${BASH_SOURCE[0]}" "$root/tools/debsrc.sh"
  for p in gcc g++ binutils libc6-dev nlohmann-json3-dev; do echo "$p $(pkgver $p)"; done
  debsrc_manifest
} | sha256sum | cut -c1-16)
debsrc_begin "$hash"  # exits with the prefix when it is whole already
say "building the Linux libraries into $prefix ($jobs cores)"

unset CXX CFLAGS CXXFLAGS LDFLAGS CPPFLAGS
# Optimised, and position-independent so the program can be a PIE as Debian's are.
export CC=gcc CFLAGS="-O2 -g -fPIC" CXXFLAGS="-O2 -g -fPIC"
cc=gcc ar=gcc-ar cflags=$CFLAGS  # plain C sources (libvterm, libdeflate)
deflate_archive=libdeflate.a  # what libdeflate's Makefile calls its static library here

cmake_lib() { # source folder, then the library's own options
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G Ninja \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@"
  cmake --build "$src/_build" -j "$jobs"
  cmake --install "$src/_build"
}

meson_lib() { # source folder, then the library's own options
  local src=$1; shift
  meson setup "$src/_build" "$src" --prefix "$prefix" --libdir lib --buildtype release \
    --default-library static --wrap-mode nodownload -Db_staticpic=true "$@"
}

build_zlib() {
  fetch zlib
  local s=$work/src/zlib
  (cd "$s" && ./configure --static --prefix="$prefix" --libdir="$prefix/lib")
  make -C "$s" -j "$jobs" libz.a
  make -C "$s" install
}

build_cairo() {
  fetch cairo
  local s=$work/src/cairo
  (cd "$s" && autoreconf -fi)
  await cairo
  # No X backends: they would link libX11, and SDL draws cairo's image surfaces.
  (cd "$s" && ./configure --prefix="$prefix" --enable-static --disable-shared \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "${cairo_options[@]}")
  make -C "$s/src" -j "$jobs"
  make -C "$s/src" install
}

build_sdl2() {
  fetch sdl2
  # SDL reads the sonames of the desktop's libraries (X11, Wayland, libdecor, D-Bus, udev) and
  # their headers from the system, to open them at run time; it links none of them (the
  # program's check in tools/linux/portable.sh fails on any such library). Audio is left out:
  # the program opens none.
  PKG_CONFIG_LIBDIR=$PKG_CONFIG_LIBDIR:$(pkg-config --variable pc_path pkg-config) \
  cmake_lib "$work/src/sdl2" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_STATIC_PIC=ON -DSDL_AUDIO=OFF \
    -DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON \
    -DSDL_WAYLAND_LIBDECOR=ON -DSDL_WAYLAND_LIBDECOR_SHARED=ON -DSDL_KMSDRM=OFF -DSDL_RPATH=OFF \
    -DSDL_LIBSAMPLERATE=OFF -DSDL_HIDAPI_LIBUSB=OFF
  # SDL leaves out a backend it cannot find without a word.
  local want
  for want in X11_DYNAMIC WAYLAND_DYNAMIC WAYLAND_DYNAMIC_LIBDECOR; do
    grep -q "^#define SDL_VIDEO_DRIVER_$want " "$prefix/include/SDL2/SDL_config.h" ||
      { echo "SDL was built without SDL_VIDEO_DRIVER_$want: are the headers of tools/linux/packages.sh installed?"; return 1; }
  done
}

build_openssl() {
  fetch openssl
  local s=$work/src/openssl
  # The configuration folder is one no system has: a distribution's openssl.cnf may name
  # providers or policies this build lacks. Trusted certificates come from the program's own
  # search of the system's bundle.
  (cd "$s" && ./Configure linux-x86_64 no-shared no-tests no-legacy no-engine \
      no-module no-dso no-comp no-ssl3 no-dtls no-srp no-gost no-idea no-seed no-camellia \
      no-aria no-sm2 no-sm3 no-sm4 no-whirlpool no-mdc2 no-rc5 -fPIC \
      --prefix="$prefix" --libdir=lib --openssldir=/nonexistent/corvane-launcher/ssl)
  make -C "$s" -j "$jobs" build_libs
  make -C "$s" install_dev
}

build_curl() {
  fetch curl; await curl
  cmake_lib "$work/src/curl" -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_GSSAPI=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_ZLIB=ON -DENABLE_THREADED_RESOLVER=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none \
    -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF
}

build_libzip() {
  fetch libzip; await libzip
  cmake_lib "$work/src/libzip" -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_expat() {
  fetch expat
  local s=$work/src/expat
  [ -f "$s/CMakeLists.txt" ] || s=$s/expat  # Debian's tree has the library one folder down
  # Debian's security fixes test "#if XML_DTD == 1", which CMake's template leaves valueless.
  sed -i -E 's/^#cmakedefine (XML_[A-Z_]+)$/#cmakedefine \1 1/' "$s/expat_config.h.cmake"
  cmake_lib "$s" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}

build_fontconfig() {
  fetch fontconfig; await fontconfig
  local s=$work/src/fontconfig
  # The system's own configuration and font cache: fonts.conf from /etc/fonts on every
  # distribution.
  (cd "$s" && ./configure --prefix="$prefix" --enable-static --disable-shared \
      --sysconfdir=/etc --localstatedir=/var --with-default-fonts=/usr/share/fonts \
      --disable-docs --disable-nls --disable-cache-build --with-expat="$prefix")
  make -C "$s/src" -j "$jobs"
  make -C "$s/src" install
  make -C "$s" install-pkgconfigDATA
  mkdir -p "$prefix/include/fontconfig"
  cp "$s"/fontconfig/fontconfig.h "$s"/fontconfig/fcfreetype.h "$s"/fontconfig/fcprivate.h "$prefix/include/fontconfig/"
}

debsrc_build_all "${libs[@]}"
debsrc_fold_pc "$prefix"
# curl names its archives by absolute paths and lists the compiler's own libraries, libgcc_s
# (a shared one) among them; the program links those itself.
sed -i -E -e "s# $prefix/lib/lib(ssl|crypto|z)\.a# -l\1#g" -e 's/ -l(gcc|gcc_s|c)\b//g' "$prefix/lib/pkgconfig/libcurl.pc"
rm -f "$prefix"/lib/*.la

# Nothing in the prefix may lead to a shared library.
leftover=$(find "$prefix" \( -name '*.so' -o -name '*.so.*' \) -print)
[ -z "$leftover" ] || die "the prefix holds shared libraries: $leftover"

debsrc_licences "$prefix" png freetype harfbuzz pixman cairo sdl2 openssl curl libzip libdeflate re2 vterm expat fontconfig zlib
for f in nlohmann-json3-dev:nlohmann-json libgcc-s1:gcc-runtime libstdc++6:libstdc++; do
  mkdir -p "$prefix/share/licenses/${f#*:}"
  cp "/usr/share/doc/${f%%:*}/copyright" "$prefix/share/licenses/${f#*:}/"
done
debsrc_finish "$prefix" "$started"
echo "$prefix"
