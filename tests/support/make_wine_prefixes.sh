#!/usr/bin/env bash
# Makes the Linux build's Wine prefixes for its tests: one prefix created by wineboot and
# started once, then copied to each name given (FOLDER/NAME, made anew).
#   make_wine_prefixes.sh FOLDER NAME...
# A new prefix starts its own processes at its first session, and a test started beside them
# once ended silently: the copies are made from a prefix whose first session has run, on a
# private Xvfb, and whose Wine server has ended since. A copy takes under a second where a
# wineboot takes about ten.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: make_wine_prefixes.sh FOLDER NAME..." >&2; exit 2; }
folder=$(realpath -m "$1"); shift
first=$folder/first
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [ ! -f "$folder/first.started" ]; then
  rm -rf "$first"
  "$top/scripts/wine-run" "$first" --prepare
  WINEPREFIX="$first" WINESERVER="$server" WINE_RUN="$top/scripts/wine-run" \
    "$top/scripts/with-xvfb" bash -c '
      "$WINE_RUN" "$WINEPREFIX" cmd /c exit </dev/null >/dev/null 2>&1
      "$WINESERVER" -w'
  touch "$folder/first.started"
fi

for name in "$@"; do
  prefix=$folder/$name
  mkdir -p "$(dirname "$prefix")"
  # Once no test holds the prefix (take_wine_pool_prefix) and no run is in it
  # (scripts/with-wine): a test running in it keeps it until it ends.
  (
    flock 7
    flock 8
    rm -rf "$prefix.new"
    cp -a "$first" "$prefix.new"
    rm -rf "$prefix"
    mv "$prefix.new" "$prefix"
  ) 7>"$prefix.test" 8>"$prefix.turn"
done
