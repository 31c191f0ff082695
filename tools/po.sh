#!/usr/bin/env bash
# The translations' catalogs kept in step with the code. The launcher's own sentences are
# the English keys of tr(), trc(), trn() and say() calls; xgettext extracts them.
#   tools/po.sh update   write assets/locale/corvane.pot and merge it into every CODE.po
#   tools/po.sh check    fail when a catalog lacks a key, has a stale one, leaves one
#                        untranslated or fuzzy, or breaks a printf format (the catalog test)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=assets/locale
shopt -s nullglob
extract() {
  git ls-files -co --exclude-standard 'src/*.cpp' 'src/*.h' | LC_ALL=C sort |
    xgettext --from-code=UTF-8 --language=C++ -k --keyword=tr --keyword=trc:1c,2 --keyword=trn:1,2 --keyword=say:1 \
      --add-comments=TRANSLATORS: --add-location=file --package-name=corvane-launcher --sort-by-file --no-wrap \
      --files-from=- -o "$1"
}
case "${1:-}" in
  update)
    extract "$dir/corvane.pot"
    for po in "$dir"/*.po; do
      msgmerge --quiet --update --backup=none --no-fuzzy-matching --no-wrap "$po" "$dir/corvane.pot"
    done
    ;;
  check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    extract "$tmp/now.pot"
    bad=0
    for po in "$dir"/*.po; do
      name=$(basename "$po")
      # Both directions: every key of the code is in the catalog, every key of the catalog
      # is still in the code.
      msgcmp --use-untranslated "$po" "$tmp/now.pot" 2>"$tmp/lacks" || { echo "$name lacks keys:"; cat "$tmp/lacks"; bad=1; }
      msgattrib --no-obsolete "$po" -o "$tmp/live.po"
      msgcmp --use-untranslated "$tmp/now.pot" "$tmp/live.po" 2>"$tmp/stale" || { echo "$name has stale keys:"; cat "$tmp/stale"; bad=1; }
      left=$(msgattrib --untranslated --no-obsolete "$po" | grep -c '^msgid ' || true)
      fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po" | grep -c '^msgid ' || true)
      [ "$left" -le 1 ] || { echo "$name: $((left - 1)) texts untranslated"; bad=1; }
      [ "$fuzzy" -eq 0 ] || { echo "$name: $fuzzy texts marked fuzzy"; bad=1; }
      msgfmt --check --output-file=/dev/null "$po" || { echo "$name: msgfmt --check failed"; bad=1; }
    done
    exit $bad
    ;;
  *)
    echo "usage: tools/po.sh update|check" >&2
    exit 2
    ;;
esac
