#!/usr/bin/env bash
# Time from the hot-key press to the launcher window being mapped and focused, on a private
# Xvfb with a temp HOME. Reports the outside view (xdotool key -> window focused, polled every
# 2 ms) and Tulvo's own PERF "show-to-focus" lines (show request -> focus-in).
#   bench/desktop_show.sh [build-dir] [rounds]
set -uo pipefail
if [ -z "${TULVO_DESKTOP_ISOLATED:-}" ] && command -v unshare >/dev/null; then
  flags=-n
  [ "$(id -u)" = 0 ] || flags=-Urn
  if unshare $flags true 2>/dev/null; then TULVO_DESKTOP_ISOLATED=1 exec unshare $flags bash "$0" "$@"; fi
fi
build=${1:-build-bench}
[ -x "$build/tulvo" ] || build=build
bin=$(realpath "$build/tulvo")
rounds=${2:-20}
for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "desktop_show: SKIP (no $tool)"; exit 0; }; done

work=$(mktemp -d)
pids=()
cleanup() { for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
disp=""
for n in $(seq 161 220); do [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }; done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$disp"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
HOME="$work" "$bin" >/dev/null 2>&1 &
pids+=($!)
vis() { xdotool search --onlyvisible --name '^Tulvo$' 2>/dev/null | head -1; }
for _ in $(seq 400); do [ -n "$(vis)" ] && break; sleep 0.05; done
wid=$(vis)
[ -n "$wid" ] || { echo "desktop_show: no window"; exit 1; }
sleep 1

samples=()
for _ in $(seq "$rounds"); do
  xdotool key alt+space
  while [ -n "$(vis)" ]; do sleep 0.01; done
  sleep 0.2
  t0=$(date +%s%N)
  xdotool key alt+space
  while [ "$(xdotool getwindowfocus 2>/dev/null)" != "$wid" ] || [ -z "$(vis)" ]; do sleep 0.002; done
  t1=$(date +%s%N)
  samples+=($(((t1 - t0) / 1000)))
  sleep 0.2
done
# The tools' own cost: the same key-and-poll round while the window is already shown and focused.
base=()
for _ in $(seq "$rounds"); do
  t0=$(date +%s%N)
  xdotool key shift
  while [ "$(xdotool getwindowfocus 2>/dev/null)" != "$wid" ] || [ -z "$(vis)" ]; do sleep 0.002; done
  t1=$(date +%s%N)
  base+=($(((t1 - t0) / 1000)))
done
printf '%s\n' "${base[@]}" | sort -n | awk '{a[NR]=$1} END {
  printf "tool overhead (key + one poll, window already up): median %.1f ms\n", a[int((NR+1)/2)]/1000 }'
printf '%s\n' "${samples[@]}" | sort -n | awk '{a[NR]=$1} END {
  printf "hot key -> mapped and focused (outside, incl. xdotool and polling): median %.1f ms, p90 %.1f ms, min %.1f ms over %d rounds\n",
    a[int((NR+1)/2)]/1000, a[int(NR*0.9)]/1000, a[1]/1000, NR }'
grep -o 'show-to-focus took [0-9]*ms' "$work/tulvo/tulvo.log" | awk '{gsub("ms","",$3); s+=$3; n++} END {
  if (n) printf "show request -> focus-in (Tulvo PERF lines): mean %.1f ms over %d\n", s/n, n }'
