# Sourced by the scripts that build static libraries from Debian's source packages
# (tools/windows/deps.sh, tools/linux/deps.sh): a private apt configuration that fetches
# source packages (no root, nothing changed on the system), the lookup of the versions the
# index offers, the fetch and unpack of one package, a parallel runner with one log per
# library, and the folding of pkg-config files for a prefix of static archives.
#
# The sourcing script sets name (for messages), cache (the cache folder, locked by the caller)
# and the associative arrays srcpkg (library -> source package) and needs (library -> the
# libraries it is built after); debsrc_begin sets prefix and work (a scratch folder).

say() { echo "$name: $*" >&2; }
die() { say "$*"; exit 1; }
note() { say "$*"; echo "$*" >> "$work/notes"; } # shown again at the end of the run

# ---- the private apt configuration: the machine's Debian entries as deb-src -------------------
debsrc_apt() {
  apt=$cache/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/state"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt/sources.list.d/debian.sources.new"
  elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt/sources.list.d/debian.list.new"
  else
    die "no Debian sources file (/etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list)"
  fi
  local f
  for f in "$apt"/sources.list.d/*.new; do
    cmp -s "$f" "${f%.new}" 2>/dev/null && rm -f "$f" || mv -f "$f" "${f%.new}"
  done
  aptopt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.list.d"
          -o "Dir::State=$apt/state" -o "Dir::State::Lists=$apt/lists"
          -o Dir::State::status=/var/lib/dpkg/status -o "Dir::Cache=$apt/cache"
          -o Debug::NoLocking=1 -o APT::Get::AllowUnauthenticated=false)
  # As root apt hands downloads to the _apt user, who cannot write into a home folder.
  [ "$(id -u)" -ne 0 ] || aptopt+=(-o APT::Sandbox::User=root)

  # Refresh the source index at most hourly; without a network an existing one is used.
  local stamp=$apt/lists/.updated
  if [ -z "$(find "$stamp" -mmin -60 2>/dev/null)" ]; then
    if apt-get -qq "${aptopt[@]}" update >"$apt/update.log" 2>&1; then
      touch "$stamp"
    elif ls "$apt"/lists/*Sources* >/dev/null 2>&1; then
      say "could not refresh the source index (see $apt/update.log); using the one from $(date -r "$stamp" 2>/dev/null || echo before)"
    else
      tail -n 20 "$apt/update.log" >&2
      die "could not fetch the Debian source index"
    fi
  fi
}

# The versions the index offers for each library's source package, newest first, in versions.
declare -A versions
newest_first() {
  local out=() v i j
  for v in "$@"; do
    out+=("$v")
    for ((i = ${#out[@]} - 1; i > 0; i--)); do
      j=$((i - 1))
      dpkg --compare-versions "${out[i]}" gt "${out[j]}" || break
      v=${out[i]}; out[i]=${out[j]}; out[j]=$v
    done
  done
  echo "${out[*]}"
}
debsrc_versions() {
  local lib vs
  for lib in "${!srcpkg[@]}"; do
    mapfile -t vs < <(apt-cache "${aptopt[@]}" showsrc "${srcpkg[$lib]}" 2>/dev/null |
                      awk '/^Package: /{p=$2} /^Version: /{if (p=="'"${srcpkg[$lib]}"'") print $2}' | sort -u)
    [ ${#vs[@]} -gt 0 ] || die "the source index has no ${srcpkg[$lib]}"
    versions[$lib]=$(newest_first "${vs[@]}")
  done
}

# What the cache's hash covers of the sources: each library and its versions, in a fixed order.
debsrc_manifest() {
  local lib
  for lib in $(printf '%s\n' "${!srcpkg[@]}" | sort); do echo "$lib ${versions[$lib]}"; done
}

# The prefix of this hash: printed, and the script ends, when a run made it whole; else a
# fresh one (prefix, work, started set) after what stopped runs left is removed, pkg-config
# looking in it alone.
debsrc_begin() {
  prefix=$cache/$1
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  started=$(date +%s)
  work=$cache/work-$1
  local old
  for old in "$cache"/*/; do
    case $(basename "$old") in apt|sources) continue ;; esac
    [ -f "$old/.complete" ] || rm -rf "$old"
  done
  rm -rf "$prefix"
  mkdir -p "$prefix"/{lib/pkgconfig,include,share/pkgconfig} "$work/logs" "$cache/sources"
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
  export PKG_CONFIG_PATH=
}

# Fetches a Debian source package and unpacks it with its Debian patches into $work/src/<lib>.
# The index can name files that are not there: then the next version it lists is tried, and
# at last the upstream tarball alone.
fetch() {
  local lib=$1 pkg=${srcpkg[$1]} dir=$cache/sources/${srcpkg[$1]} v orig
  mkdir -p "$dir" "$work/src"
  for v in ${versions[$lib]}; do
    if (cd "$dir" && apt-get -q "${aptopt[@]}" source --download-only "$pkg=$v"); then
      dpkg-source --no-copy --no-check -x "$dir/${pkg}_${v#*:}.dsc" "$work/src/$lib"
      [ "$v" = "${versions[$lib]%% *}" ] || note "$pkg: the files of ${versions[$lib]%% *} are missing; built $v"
      return 0
    fi
    say "$pkg $v: could not fetch all of its files"
  done
  # apt leaves the files it did get; the .dsc (or apt's list of what is still missing) names the tarball.
  v=${versions[$lib]%% *}
  orig=$( { cat "$dir/${pkg}_${v#*:}.dsc" 2>/dev/null
            (cd "$dir" && apt-get -q "${aptopt[@]}" source --print-uris "$pkg=$v" 2>/dev/null); } |
          grep -oE "[^ ']+\.orig\.tar\.[a-z0-9]+" | grep -v / | head -n1)
  [ -n "$orig" ] && [ -f "$dir/$orig" ] || { say "$pkg: no version could be fetched"; return 1; }
  note "$pkg $v: Debian's changes could not be fetched; built the upstream tarball $orig alone"
  mkdir -p "$work/src/$lib"
  tar -xf "$dir/$orig" -C "$work/src/$lib" --strip-components=1
}

# Waits until the libraries a library needs are installed; gives up when one of them failed.
await() {
  local dep
  for dep in ${needs[$1]}; do
    while [ ! -f "$work/$dep.ok" ]; do
      [ ! -f "$work/$dep.failed" ] || { echo "needs $dep, which failed"; return 1; }
      sleep 0.3
    done
  done
}

# Runs build_<lib> for every named library at once, each in the background with its own log
# (a library waits for those it needs with await); on a failure shows the end of each failed
# log and exits.
debsrc_build_all() {
  local lib rc
  local -A pid
  for lib in "$@"; do
    (
      set +e
      t0=$(date +%s)
      # Not inside an if: bash would ignore errexit in the whole build there.
      ( set -euo pipefail; "build_$lib" ) >"$work/logs/$lib.log" 2>&1
      rc=$?
      echo "$lib $(( $(date +%s) - t0 ))s" >> "$work/times"
      if [ $rc -eq 0 ]; then touch "$work/$lib.ok"; else touch "$work/$lib.failed"; exit 1; fi
    ) &
    pid[$lib]=$!
  done
  local failed=()
  for lib in "$@"; do
    wait "${pid[$lib]}" || failed+=("$lib")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    for lib in "${failed[@]}"; do
      say "FAILED: $lib (${srcpkg[$lib]:-}); the end of $work/logs/$lib.log:"
      tail -n 40 "$work/logs/$lib.log" | sed 's/^/    /' >&2
    done
    exit 1
  fi
}

# In a prefix of static archives alone, what a library's users need is the whole static link
# line: fold the private parts of each .pc into the public ones, so that pkg-config (and
# CMake's pkg_check_modules) give it without --static.
debsrc_fold_pc() {
  local prefix=$1 pc
  for pc in "$prefix"/lib/pkgconfig/*.pc "$prefix"/share/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    awk '
      /^Libs.private:/     { lp = lp " " substr($0, index($0, ":") + 1); next }
      /^Requires.private:/ { rp = rp " " substr($0, index($0, ":") + 1); next }
      { line[++n] = $0 }
      END {
        for (i = 1; i <= n; i++) {
          l = line[i]
          if (l ~ /^Libs:/) { l = l lp; lp = "" }
          if (l ~ /^Requires:/ && rp != "") { sub(/:[ \t]*$/, ":", l); l = l (l ~ /:$/ ? "" : ",") rp; rp = "" }
          print l
        }
        if (rp != "") print "Requires:" rp
        if (lp != "") print "Libs:" lp
      }' "$pc" > "$pc.new"
    mv "$pc.new" "$pc"
  done
}

# The licence texts of each named library's source, for shipping beside a program built here.
debsrc_licences() {
  local prefix=$1 lib dir f
  shift
  for lib in "$@"; do
    dir=$prefix/share/licenses/${srcpkg[$lib]}
    mkdir -p "$dir"
    for f in "$work/src/$lib"/{COPYING*,LICENSE*,LICENCE*,docs/FTL.TXT} "$work/src/$lib/debian/copyright"; do
      [ ! -f "$f" ] || cp "$f" "$dir/"
    done
  done
}

# Ends a fresh build: the notes again, the logs into the prefix, the times, the prefix marked
# whole; keeps it and the one before it (older ones are only disk space).
debsrc_finish() {
  local prefix=$1 started=$2
  [ ! -f "$work/notes" ] || sed "s/^/$name: note: /" "$work/notes" >&2
  cp -r "$work/logs" "$prefix/logs"
  say "done in $(( $(date +%s) - started )) s (each library, waits for the ones it needs included: $(sort -k2 -n -r "$work/times" | tr '\n' ' '))"
  rm -rf "$work" "$prefix/share/man" "$prefix/share/doc"
  touch "$prefix/.complete"
  ls -1dt "$cache"/*/.complete 2>/dev/null | tail -n +3 | while read -r old; do
    rm -rf "$(dirname "$old")"
  done
}

# ---- the libraries both systems build alike --------------------------------------------------
# The sourcing script defines cmake_lib and meson_lib (a source folder, then the library's own
# options) for its compiler, and sets prefix, jobs, cc, ar, cflags for plain C sources, and
# deflate_archive.

# A pkg-config file for a library whose own build writes none: name, description, link flags,
# the library whose version it carries, compiler flags beyond the include folder.
write_pc() {
  cat > "$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $2
Version: ${versions[$4]%% *}
Libs: -L\${libdir} $3
Cflags: -I\${includedir}${5:+ $5}
EOF
}

build_png() {
  fetch png; await png
  cmake_lib "$work/src/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
}

build_freetype() {
  fetch freetype; await freetype
  cmake_lib "$work/src/freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
    -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a"
}

build_harfbuzz() {
  fetch harfbuzz; await harfbuzz
  local s=$work/src/harfbuzz f
  meson_lib "$s" -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled \
    -Dicu=disabled -Dgraphite2=disabled -Dfreetype=enabled -Dtests=disabled \
    -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
  # Only the main library: the subset library (hb-subset.cc alone takes half a minute) is unused.
  ninja -C "$s/_build" -j "$jobs" src/libharfbuzz.a
  mkdir -p "$prefix/include/harfbuzz"
  cp "$s/_build/src/libharfbuzz.a" "$prefix/lib/"
  cp "$s/_build/meson-private/harfbuzz.pc" "$prefix/lib/pkgconfig/"
  # The public headers: those the library's build lists for installation, generated ones too.
  for f in $(sed -n '/^hb_base_headers = files(/,/^)/p' "$s/src/meson.build" | grep -oE "'[^']*\.hh?'" | tr -d "'") hb-ft.h; do
    cp "$s/src/$f" "$prefix/include/harfbuzz/"
  done
  for f in "$s"/_build/src/hb-version.h "$s"/_build/src/hb-features.h; do
    [ ! -f "$f" ] || cp "$f" "$prefix/include/harfbuzz/"
  done
}

build_pixman() {
  fetch pixman; await pixman
  meson_lib "$work/src/pixman" -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled \
    -Dopenmp=disabled -Dtimers=false -Dgnuplot=false
  meson install -C "$work/src/pixman/_build"
}

build_re2() {
  fetch re2
  local s=$work/src/re2
  # Debian's tarball leaves out the generated Unicode and Perl tables.
  make -C "$s" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc
  cmake_lib "$s" -DRE2_BUILD_TESTING=OFF
  write_pc re2 "RE2 is a fast, safe, thread-friendly regular expression engine." "-lre2 -pthread" re2 "-pthread"
}

build_vterm() { # its Makefile builds through libtool; the sources alone make the static archive
  fetch vterm
  local s=$work/src/vterm f
  mkdir -p "$s/_build"
  for f in "$s"/src/*.c; do
    $cc -std=c99 $cflags -I"$s/include" -c "$f" -o "$s/_build/$(basename "${f%.c}").o"
  done
  $ar rcs "$prefix/lib/libvterm.a" "$s"/_build/*.o
  cp "$s"/include/vterm.h "$s"/include/vterm_keycodes.h "$prefix/include/"
  write_pc vterm "Abstract VT220/Xterm/ECMA-48 emulation library" "-lvterm" vterm
}

build_libdeflate() {
  fetch libdeflate
  local s=$work/src/libdeflate
  if [ -f "$s/CMakeLists.txt" ]; then  # 1.15 and later
    cmake_lib "$s" -DLIBDEFLATE_BUILD_SHARED_LIB=OFF -DLIBDEFLATE_BUILD_GZIP=OFF
    return
  fi
  make -C "$s" -j "$jobs" CC="$cc" AR="$ar" CFLAGS="$cflags" "$deflate_archive"
  cp "$s/$deflate_archive" "$prefix/lib/libdeflate.a"
  cp "$s/libdeflate.h" "$prefix/include/"
  write_pc libdeflate "Fast implementation of DEFLATE, zlib, and gzip" "-ldeflate" libdeflate
}

build_json() { # header-only; its CMake package and .pc file come along
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  sed "s|^prefix=.*|prefix=$prefix|;s|^includedir=.*|includedir=\${prefix}/include|" \
      /usr/share/pkgconfig/nlohmann_json.pc > "$prefix/share/pkgconfig/nlohmann_json.pc"
  sed -i "s|/usr/include|$prefix/include|g" "$prefix"/share/cmake/nlohmann_json/*.cmake
}

# cairo's configure options on both systems: image surfaces with PNG and FreeType alone (the
# program hands cairo its FreeType faces itself), no X, GL, document or fontconfig parts.
cairo_options=(--disable-gtk-doc --disable-valgrind
  --enable-xlib=no --enable-xlib-xrender=no --enable-xcb=no --enable-xlib-xcb=no
  --enable-xcb-shm=no --enable-qt=no --enable-quartz=no --enable-quartz-font=no
  --enable-quartz-image=no --enable-gl=no --enable-glesv2=no --enable-glesv3=no
  --enable-cogl=no --enable-directfb=no --enable-vg=no --enable-egl=no --enable-glx=no
  --enable-wgl=no --enable-script=no --enable-ps=no --enable-pdf=no --enable-svg=no
  --enable-tee=no --enable-xml=no --enable-gobject=no --enable-trace=no
  --enable-interpreter=no --enable-symbol-lookup=no --enable-full-testing=no
  --enable-png=yes --enable-ft=yes --enable-fc=no)
