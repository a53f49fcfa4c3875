#!/usr/bin/env bash
# Time from the hot-key press to the launcher window being mapped and focused, on a private
# Xvfb with a temp HOME: the outside view (tests/desktop/show_probe.c: an XTest key press, then
# the window's MapNotify and FocusIn) and Tulvo's own PERF "show-to-focus" lines (show request
# -> focus-in, without the hot-key poll of at most 10 ms).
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
for tool in Xvfb xdotool xdpyinfo; do command -v $tool >/dev/null || { echo "desktop_show: SKIP (no $tool)"; exit 0; }; done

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

. "$(dirname "$0")/../scripts/bench_figure.sh"
probe=""
for p in "$build/bench/tulvo_show_probe" "$build/tests/tulvo_show_probe" build/tests/tulvo_show_probe; do
  [ -x "$p" ] && { probe=$p; break; }
done
if [ -n "$probe" ]; then
  # X events seen by another client: XTest press of the hot key -> MapNotify and FocusIn.
  "$probe" "$wid" "$rounds" | sort -n | awk '{a[NR]=$1} END {
    if (NR) printf "hot key -> mapped and focused (X events): median %.1f ms, p90 %.1f ms, min %.1f ms over %d rounds\n",
      a[int((NR+1)/2)]/1000, a[int(NR*0.9)]/1000, a[1]/1000, NR }' | tee "$work/probe.txt"
  median=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' "$work/probe.txt")
  figure "hot key -> window mapped and focused, median" "$median" "no peer measured" "" ms
else
  echo "desktop_show: no tulvo_show_probe (needs libxtst); the X-event figure is missing"
fi
{ grep -o 'show-to-focus took [0-9]*ms' "$work/tulvo/tulvo.log" || true; } | awk '{gsub("ms","",$3); s+=$3; n++} END {
  if (n) printf "show request -> focus-in (Tulvo PERF lines): mean %.1f ms over %d\n", s/n, n }'
exit 0
