#!/usr/bin/env bash
# The zip of the Windows edition as a user takes it: named with the version, unpacked as
# Explorer's "Extract All" does (into a new folder named after the zip), it gives that one
# folder with both programs (and the report program when the build makes it) and the text with
# Windows line ends, no second folder inside; every program carries the version resource
# Explorer shows. The unpacked console_benchmark.exe runs from there, and the report from a
# folder named "Jürgen Ä €" (under Wine, on the test's display), recording the programs'
# version and the commit they were built from.
#   windows_package_test.sh BUILD_DIR WINE_RUN WINE_PREFIX ZIP_NAME VERSION
set -euo pipefail
build=$1 wine_run=$2 prefix=$3 name=$4 version=$5
zip=$build/$name.zip
[ -f "$zip" ] || { echo "no $zip"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/$name
mkdir "$folder"
(cd "$folder" && cmake -E tar xf "$zip")

expected="README.txt console_benchmark.exe drawing_benchmark.exe"
[ -f "$build/benchmark_report.exe" ] && expected="README.txt benchmark_report.exe console_benchmark.exe console_reader.exe drawing_benchmark.exe"
found=$(cd "$work" && find . -mindepth 1 | sort | tr '\n' ' ')
want=$( (echo "./$name"; for f in $expected; do echo "./$name/$f"; done) | sort | tr '\n' ' ')
if [ "$found" != "$want" ]; then
  echo "the zip unpacks to: $found"
  echo "expected:           $want"
  exit 1
fi

# Properties, Details: the version resource's strings (UTF-16) of every program.
for f in $expected; do
  case "$f" in *.exe) ;; *) continue ;; esac
  strings=$(wrestool -x --raw -t 16 "$folder/$f" | strings -el | tr '\n' '|')
  for want_string in "|FileVersion|$version|" "|ProductVersion|$version|" \
                     "|OriginalFilename|$f|" "|ProductName|Korell & Vantor performance tests|"; do
    case "$strings" in
      *"$want_string"*) ;;
      *) echo "$f: no $want_string in its version resource: $strings"; exit 1 ;;
    esac
  done
  case "$strings" in
    *"|FileDescription|"[A-Z]*) ;;
    *) echo "$f: no description in its version resource: $strings"; exit 1 ;;
  esac
done

lines=$(wc -l < "$folder/README.txt")
crlf=$(grep -c $'\r$' "$folder/README.txt" || true)
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || { echo "README.txt: $crlf of $lines lines end in CR LF"; exit 1; }
for f in console_benchmark.exe drawing_benchmark.exe; do
  cmp -s "$folder/$f" "$build/$f" || { echo "$f in the zip is not the one just built"; exit 1; }
done

status=0
"$wine_run" "$prefix" "$folder/console_benchmark.exe" </dev/null >"$work/out.txt" || status=$?
[ "$status" -eq 0 ] || { echo "the unpacked console_benchmark.exe ended with status $status"; exit 1; }
head -c 43 "$work/out.txt" | grep -qx "Performance-Test: Programmiersprache Korell" ||
  { echo "the unpacked console_benchmark.exe wrote: $(head -c 200 "$work/out.txt")"; exit 1; }

# The report of the zip in a user's folder whose name no ANSI code page holds whole, with a
# label of the same kind, writing its default files: they land in results\ beside it, with the
# programs' size and hash and no warning that they are not its own build. Its program's
# console is a window of Wine's: the display is the test's.
if [ -f "$folder/benchmark_report.exe" ]; then
  export LC_ALL=C.UTF-8  # Wine reads the names and arguments in the locale's character set
  home="$work/Jürgen Ä €"
  mkdir "$home"
  mv "$folder" "$home/"
  folder="$home/$name"
  status=0
  (cd "$folder" && "$wine_run" "$prefix" ./benchmark_report.exe --runs 1 --only console \
     --label "Läptop ä" </dev/null >"$work/report.out" 2>"$work/report.err") || status=$?
  [ "$status" -eq 0 ] || { echo "the report ended with status $status:"; cat "$work/report.err"; exit 1; }
  made=$(cd "$work" && find . -mindepth 1 -maxdepth 1 ! -name '*.txt' ! -name 'report.*' | sort | tr '\n' ' ')
  [ "$made" = "./Jürgen Ä € " ] || { echo "the work folder holds: $made"; exit 1; }
  for ext in json md html; do
    n=$(find "$folder/results" -name "*.$ext" | wc -l)
    [ "$n" -eq 1 ] || { echo "results/ holds $n .$ext files:"; ls -R "$folder"; exit 1; }
  done
  json=$(find "$folder/results" -name '*.json')
  check() {  # jq filter, expected value
    local got
    got=$(jq -r "$1" "$json")
    [ "$got" = "$2" ] || { echo "$1 is \"$got\", not \"$2\""; cat "$work/report.err"; exit 1; }
  }
  check .label "Läptop ä"
  check '.environment.programs[0].size' "$(stat -c %s "$folder/console_benchmark.exe")"
  check '.environment.programs[0].sha256' "$(sha256sum "$folder/console_benchmark.exe" | cut -d' ' -f1)"
  check '.environment.programs[0].build_type' Release
  # The build that gave the figures, named from the program file alone.
  check '.environment.programs[0].version' "$version"
  check '.environment.programs[0].git_commit | test("^[0-9a-f]{40}$")' true
  check '.environment.programs[0].clock' "time since the process started"
  check '[.warnings[] | select(contains("own build"))] | length' 0
  grep -q "Läptop ä" "$(find "$folder/results" -name '*.md')" || { echo "the Markdown lost the label"; exit 1; }
  grep -q "Läptop ä" "$(find "$folder/results" -name '*.html')" || { echo "the HTML lost the label"; exit 1; }
  grep -qF "Jürgen Ä €\\$name\\results\\" "$work/report.err" ||
    { echo "the report did not say where it wrote:"; cat "$work/report.err"; exit 1; }
fi
# The helper started by itself says what it is and what to start instead, and ends; the report
# copied without it names the missing file and where it must be.
if [ -f "$build/benchmark_report.exe" ]; then
  status=0
  "$wine_run" "$prefix" "$folder/console_reader.exe" </dev/null >"$work/reader.out" \
    2>"$work/reader.err" || status=$?
  [ "$status" -eq 2 ] || { echo "console_reader.exe alone ended with status $status"; exit 1; }
  grep -q "helper benchmark_report.exe uses" "$work/reader.err" &&
    grep -q "Start console_benchmark.exe" "$work/reader.err" ||
    { echo "console_reader.exe alone says:"; cat "$work/reader.err"; exit 1; }
  mkdir "$work/alone"
  cp "$folder/benchmark_report.exe" "$folder/console_benchmark.exe" "$work/alone/"
  status=0
  (cd "$work/alone" && "$wine_run" "$prefix" ./benchmark_report.exe --runs 1 --only console \
     </dev/null >"$work/alone.out" 2>"$work/alone.err") || status=$?
  [ "$status" -eq 1 ] || { echo "the report without its helper ended with status $status"; exit 1; }
  grep -q 'console_reader.exe is missing; console_reader.exe must be in the same folder as the report' \
    "$work/alone.err" || { echo "the report without its helper says:"; cat "$work/alone.err"; exit 1; }
fi
echo "package ok: $found"
