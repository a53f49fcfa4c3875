#!/usr/bin/env bash
# Time from exec to the launcher window being mapped (the MapNotify another X client sees,
# bench/map_probe.c), for Tulvo and for a minimal WebKitGTK window loading the same built page
# file (bench/webkit_window.c), on a private Xvfb with a temp HOME. Rounds alternate between the
# two so both meet the same load; the figure is the median of each.
#   bench/window_start.sh [build-dir] [rounds]
set -uo pipefail
if [ -z "${TULVO_DESKTOP_ISOLATED:-}" ] && command -v unshare >/dev/null; then
  flags=-n
  [ "$(id -u)" = 0 ] || flags=-Urn
  if unshare $flags true 2>/dev/null; then TULVO_DESKTOP_ISOLATED=1 exec unshare $flags bash "$0" "$@"; fi
fi
[ -n "${TULVO_DESKTOP_ISOLATED:-}" ] && { ip link set lo up 2>/dev/null || true; }
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
rounds=${2:-15}
bin=$(realpath "$build/tulvo")
probe=$build/bench/tulvo_map_probe
peer=$build/bench/tulvo_webkit_window
page=$here/frontend/dist/index.html
command -v Xvfb >/dev/null || { echo "window_start: SKIP (no Xvfb)"; exit 0; }
for f in "$probe" "$peer"; do [ -x "$f" ] || { echo "window_start: SKIP (no $f: needs libx11 and webkit2gtk-4.1)"; exit 0; }; done
[ -f "$page" ] || { echo "window_start: no $page (make page)"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() { for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
disp=""
for n in $(seq 221 280); do [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }; done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$disp"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.05; done
# The same session for both: no session bus, no accessibility bus.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
home=$work/home
mkdir -p "$home/tulvo"
printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$home" >"$home/tulvo/settings.json"

ours=() theirs=()
for i in $(seq "$rounds"); do
  t=$(HOME=$home TULVO_INSTANCE="winstart-$$" "$probe" "$bin" 2>>"$work/err") || { cat "$work/err"; exit 1; }
  ours+=("$t")
  t=$(HOME=$home "$probe" "$peer" "$page" 2>>"$work/err") || { cat "$work/err"; exit 1; }
  theirs+=("$t")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'; }
least() { printf '%s\n' "$@" | sort -n | awk 'NR==1 {printf "%.1f", $1/1000}'; }
a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
echo "exec -> window mapped: Tulvo median $a ms (least $(least "${ours[@]}")), minimal WebKitGTK" \
  "window median $b ms (least $(least "${theirs[@]}")), $rounds rounds each"
. "$here/scripts/bench_figure.sh"
figure "exec -> window mapped, median" "$a" "minimal WebKitGTK window" "$b" ms
exit 0
