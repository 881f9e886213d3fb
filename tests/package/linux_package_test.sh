#!/usr/bin/env bash
# The Linux release as a new user meets it, from the packages scripts/package made of a build
# folder: lintian finds no error in the .deb; dpkg -i installs it; the installed report, run in
# an empty folder with no source tree near it, finds /usr/bin/console_benchmark, runs it in a
# pseudo-terminal read back by libvterm, checks its screen and records its path, version and
# commit; the manual pages read with man; the completion offers options, fixed values and
# result files; dpkg -r leaves nothing behind. Then the tarball, unpacked into a folder whose
# name has spaces, runs from there.
#   linux_package_test.sh BUILD_DIR   (as root, or with sudo: it installs and removes the .deb)
set -euo pipefail
build=$(cd "$1" && pwd)
deb=$(ls "$build"/packages/*.deb)
tarball=$(ls "$build"/packages/*-linux-x86_64.tar.gz)
version=$(dpkg-deb -f "$deb" Version)
package=$(dpkg-deb -f "$deb" Package)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

echo "== lintian $(basename "$deb")"
lintian --fail-on error --no-tag-display-limit "$deb" 2>/dev/null | tee "$work/lintian.txt" ||
  fail "lintian reports an error"

echo "== dpkg -i"
$sudo dpkg -i "$deb" >/dev/null
installed=$(dpkg -L "$package")
for f in /usr/bin/console_benchmark /usr/bin/drawing_benchmark /usr/bin/benchmark_report \
         /usr/share/man/man1/benchmark_report.1.gz /usr/share/doc/$package/copyright \
         /usr/share/bash-completion/completions/benchmark_report; do
  grep -qx "$f" <<<"$installed" || fail "the package does not install $f"
done

# Run as a user would: a new empty folder, the PATH of a login shell, nothing of the build.
mkdir "$work/empty"
user_path=/usr/local/bin:/usr/bin:/bin
run_installed() {  # folder, command...
  (cd "$1" && env -i HOME="$work" PATH="$user_path" LANG=C.UTF-8 TERM=xterm "${@:2}")
}
echo "== benchmark_report --version"
shown=$(run_installed "$work/empty" benchmark_report --version)
[[ "$shown" == "benchmark_report $version (commit "* ]] || fail "--version says: $shown"

echo "== benchmark_report --runs 1 --only console, in an empty folder"
status=0
run_installed "$work/empty" benchmark_report --runs 1 --only console >"$work/out.txt" \
  2>"$work/err.txt" </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$work/err.txt"; fail "the installed report ended with status $status"; }
json=$(ls "$work"/empty/results/*.json 2>/dev/null) || { cat "$work/err.txt"; fail "no results/ in the current folder"; }
check() {  # jq filter, expected value
  local got
  got=$(jq -r "$1" "$json")
  [ "$got" = "$2" ] || { cat "$work/err.txt"; fail "$1 is \"$got\", not \"$2\""; }
}
check '.runs[0].ok' true
check '.runs[0] | has("screen_differences")' false
check '.environment.programs[0].path' /usr/bin/console_benchmark
check '.environment.programs[0].version' "$version"
check '.environment.programs[0].git_commit | test("^[0-9a-f]{40}$")' true
check '.environment.programs[0].build_type' Release
check '.environment.programs[0].sha256' "$(sha256sum /usr/bin/console_benchmark | cut -d' ' -f1)"
check '[.warnings[] | select(contains("own build"))] | length' 0
for ext in md html; do
  ls "$work"/empty/results/*.$ext >/dev/null 2>&1 || fail "no .$ext in results/"
done

echo "== man"
for program in console_benchmark drawing_benchmark benchmark_report; do
  page=$(MANWIDTH=100 man -P cat "$program" 2>/dev/null) || fail "man $program finds no page"
  grep -q "^NAME" <<<"$page" && grep -q "$program" <<<"$page" || fail "man $program: $page"
done
# Every option --help lists, and every exit status, is in the manual page.
page=$(MANWIDTH=200 man -P cat benchmark_report 2>/dev/null)
help=$(run_installed "$work/empty" benchmark_report --help)
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "the manual page lacks $option, which --help lists"
done
trimmed=$(sed 's/^ *//' <<<"$page")
for status in 0 1 2 3 4 "128 + the signal"; do
  grep -q -e "^$status  " -e "^$status\$" <<<"$trimmed" ||
    fail "the manual page lacks exit status $status"
done

echo "== completion"
mkdir "$work/files"
touch "$work/files/a.json" "$work/files/b.json" "$work/files/notes.txt"
complete_line() {  # the words typed, the last one partial; prints the offers, one a line
  (cd "$work/files" && bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/benchmark_report
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _benchmark_report benchmark_report "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$@")
}
cases=(
  "benchmark_report --on|--only"
  "benchmark_report --no|--noise-threshold"
  "benchmark_report --only |console drawing"
  "benchmark_report --only d|drawing"
  "benchmark_report --compare |a.json b.json"
  "benchmark_report --table a.json |a.json b.json"
  "benchmark_report --markdown n|notes.txt"
)
for c in "${cases[@]}"; do
  typed=${c%%|*} want=${c#*|}
  read -r -a words <<<"$typed"
  [ "${typed: -1}" = " " ] && words+=("")
  got=$(complete_line "${words[@]}" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "completing \"$typed\" offers \"$got\", not \"$want\""
done

echo "== dpkg -r"
$sudo dpkg -r "$package" >/dev/null
while read -r f; do
  [ -d "$f" ] && continue  # folders other packages share stay
  [ ! -e "$f" ] || fail "$f is still there after dpkg -r"
done <<<"$installed"
! command -v benchmark_report >/dev/null || fail "benchmark_report is still in PATH"

echo "== the tarball, unpacked into a folder with spaces"
mkdir "$work/my programs"
tar -xzf "$tarball" -C "$work/my programs"
top=$(ls -d "$work/my programs"/*/)
top=${top%/}
[ "$(basename "$top")" = "$(basename "$tarball" .tar.gz)" ] || fail "the tarball unpacks to $top"
for f in bin/console_benchmark bin/drawing_benchmark bin/benchmark_report README.md INSTALL.txt \
         share/man/man1/benchmark_report.1.gz; do
  [ -e "$top/$f" ] || fail "the tarball has no $f"
done
# INSTALL.txt names the libraries the .deb depends on, as one apt-get line.
for library in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g'); do
  grep -q "apt-get install .*\b$library\b" "$top/INSTALL.txt" || fail "INSTALL.txt does not name $library"
done
mkdir "$work/figures here"
status=0
run_installed "$work/figures here" "$top/bin/benchmark_report" --runs 1 --only console \
  >"$work/out.txt" 2>"$work/err.txt" </dev/null || status=$?
[ "$status" -eq 0 ] || { cat "$work/err.txt"; fail "the unpacked report ended with status $status"; }
json=$(ls "$work/figures here"/results/*.json)
check '.runs[0].ok' true
check '.environment.programs[0].path' "$top/bin/console_benchmark"
check '.environment.programs[0].version' "$version"
echo "package ok: $(basename "$deb"), $(basename "$tarball")"
