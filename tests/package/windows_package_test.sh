#!/usr/bin/env bash
# The zip of the Windows edition as a user takes it: unpacked into an empty folder, it holds
# one folder with both programs (and the report program when the build makes it) and the text
# with Windows line ends; the unpacked console_benchmark.exe runs from there (under Wine).
#   windows_package_test.sh BUILD_DIR WINE_RUN WINE_PREFIX
set -euo pipefail
build=$1 wine_run=$2 prefix=$3
zip=$build/performance-tests-windows.zip
[ -f "$zip" ] || { echo "no $zip"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")

expected="README.txt console_benchmark.exe drawing_benchmark.exe"
[ -f "$build/benchmark_report.exe" ] && expected="README.txt benchmark_report.exe console_benchmark.exe console_reader.exe drawing_benchmark.exe"
found=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
want=$(for f in $expected; do echo "./performance-tests-windows/$f"; done | sort | tr '\n' ' ')
if [ "$found" != "$want" ]; then
  echo "the zip holds: $found"
  echo "expected:      $want"
  exit 1
fi

folder=$work/performance-tests-windows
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
echo "package ok: $found"
