#!/usr/bin/env bash
# Ctrl+C at console_benchmark.exe's closing wait, under Wine in a terminal of tmux (a server of
# its own): console_mode_probe.exe starts the program in its console, outlives the Ctrl+C and
# says the console's input mode before and after; the wait had turned line input and echo off.
#   wine_ctrl_c_at_wait_test.sh WINE_RUN WINE_PREFIX PROBE_EXE CONSOLE_BENCHMARK_EXE
# (A pseudo-terminal of the test's own, not a controlling one, gets another input mode back
# from Wine's console after Ctrl+C, whatever the program does: README, "Under Wine".)
set -euo pipefail
wine_run=$1 prefix=$2 probe=$3 program=$4
windows_program="Z:${program//\//\\}"
socket="ctrl-c-wait-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
tmux -L "$socket" new-session -d -s t -x 100 -y 30 \
  "'$wine_run' '$prefix' '$probe' '$windows_program'; sleep 600"
screen() { tmux -L "$socket" capture-pane -p -t t; }
for _ in $(seq 1 120); do
  screen | grep -q "Beenden mit beliebiger Taste" && break
  sleep 1
done
screen | grep -q "Beenden mit beliebiger Taste" || { echo "no closing line:"; screen; exit 1; }
sleep 2  # the program waits for its key now
tmux -L "$socket" send-keys -t t C-c
for _ in $(seq 1 30); do
  line=$(screen | grep -o "input mode before [0-9]* after [0-9]*" || true)
  [ -n "$line" ] && break
  sleep 1
done
[ -n "$line" ] || { echo "the probe said nothing:"; screen; exit 1; }
read -r before after <<<"$(echo "$line" | sed 's/input mode before \([0-9]*\) after \([0-9]*\)/\1 \2/')"
[ $((before & 6)) -eq 6 ] || { echo "line input and echo were off to begin with: $line"; exit 1; }
[ "$after" -eq "$before" ] || { echo "not given back: $line"; exit 1; }
echo "given back: $line"
