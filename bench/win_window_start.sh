#!/usr/bin/env bash
# Windows: time from exec to the launcher window being mapped under Wine (the MapNotify another
# X client sees, bench/map_probe.c), for tulvo.exe, for a minimal Win32 window
# (bench/win32_window.c) and for that window importing the system DLLs tulvo.exe imports
# (bench/win32_imports.c: Wine loads each one, where Windows has them mapped already), in one
# private prefix with its server kept running so none pays for Wine's own start. Rounds
# alternate; the figures are the medians.
#   bench/win_window_start.sh [build-dir] [rounds]   (needs build-win/tulvo.exe: make windows)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
rounds=${2:-11}
exe=$here/build-win/tulvo.exe
probe=$build/bench/tulvo_map_probe
for t in Xvfb wine x86_64-w64-mingw32-gcc; do
  command -v "$t" >/dev/null || { echo "win_window_start: SKIP (no $t)"; exit 0; }
done
[ -f "$exe" ] || { echo "win_window_start: SKIP (no $exe: make windows)"; exit 0; }
[ -x "$probe" ] || { echo "win_window_start: SKIP (no $probe)"; exit 0; }

work=$(mktemp -d)
xpid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work" "${WINEPREFIX:-/nonexistent}"
}
trap cleanup EXIT
peer=$work/win32_window.exe peer2=$work/win32_imports.exe
x86_64-w64-mingw32-gcc -O2 -municode -mwindows "$here/bench/win32_window.c" -o "$peer" || exit 1
x86_64-w64-mingw32-gcc -O2 -municode -mwindows "$here/bench/win32_window.c" \
  "$here/bench/win32_imports.c" -o "$peer2" -lole32 -loleaut32 -lshell32 -lwinhttp -liphlpapi \
  -lwlanapi -ldwmapi -lcomdlg32 -lshlwapi -ldnsapi -lcrypt32 -lbcrypt -lws2_32 -ladvapi32 \
  -ldxva2 || exit 1
disp=""
for n in $(seq 281 340); do [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }; done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
export DISPLAY=":$disp"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.05; done
source "$here/scripts/wine_env.sh"
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -1)
profile="$WINEPREFIX/drive_c/users/$user"
mkdir -p "$profile/tulvo" "$profile/Documents"
printf '{"indexDrives": ["C:\\\\users\\\\%s\\\\Documents"], "onboardingDone": true}\n' "$user" \
  >"$profile/tulvo/settings.json"
export TULVO_BROWSER=none WINEDEBUG=-all
# One unmeasured start of each: the first loads Wine's own libraries into the page cache.
TULVO_INSTANCE="winwin-$$-0" "$probe" wine "$exe" >/dev/null 2>>"$work/err"
"$probe" wine "$peer" >/dev/null 2>>"$work/err"
"$probe" wine "$peer2" >/dev/null 2>>"$work/err"
ours=() theirs=() imports=()
for i in $(seq "$rounds"); do
  t=$(TULVO_INSTANCE="winwin-$$-$i" "$probe" wine "$exe" 2>>"$work/err") || { cat "$work/err"; exit 1; }
  ours+=("$t")
  t=$("$probe" wine "$peer" 2>>"$work/err") || { cat "$work/err"; exit 1; }
  theirs+=("$t")
  t=$("$probe" wine "$peer2" 2>>"$work/err") || { cat "$work/err"; exit 1; }
  imports+=("$t")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'; }
least() { printf '%s\n' "$@" | sort -n | awk 'NR==1 {printf "%.1f", $1/1000}'; }
a=$(median "${ours[@]}") b=$(median "${theirs[@]}") c=$(median "${imports[@]}")
echo "Windows exec -> window mapped (Wine): tulvo.exe median $a ms (least $(least "${ours[@]}")), minimal" \
  "Win32 window median $b ms (least $(least "${theirs[@]}")), with tulvo.exe's imports median $c ms" \
  "(least $(least "${imports[@]}")), $rounds rounds each"
. "$here/scripts/bench_figure.sh"
figure "Windows exec -> window mapped (Wine), median" "$a" "minimal Win32 window" "$b" ms
figure "Windows exec -> window mapped (Wine), median" "$a" "minimal Win32 window, same DLLs" "$c" ms
exit 0
