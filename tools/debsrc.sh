# Sourced by the scripts that build static libraries from Debian's source packages
# (tools/windows/deps.sh, tools/linux/deps.sh): a private apt configuration that fetches
# source packages (no root, nothing changed on the system), the lookup of the versions the
# index offers, the fetch and unpack of one package, a parallel runner with one log per
# library, and the folding of pkg-config files for a prefix of static archives.
#
# The sourcing script sets: name (for messages), cache (the cache folder, locked by the
# caller), the associative arrays srcpkg (library -> source package) and needs (library ->
# the libraries it is built after), and before fetch/start: work (a scratch folder).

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

# Removes half-built prefixes and work folders that stopped runs left in the cache.
debsrc_sweep() {
  local old
  for old in "$cache"/*/; do
    case $(basename "$old") in apt|sources) continue ;; esac
    [ -f "$old/.complete" ] || rm -rf "$old"
  done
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
