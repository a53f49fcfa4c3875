#!/usr/bin/env bash
# The desktop module (tulvo-desktop.so beside the binary) from outside: serve mode without a
# display never maps GTK, with one only after its first answer; a window start on a display that cannot open loads the module (every
# symbol bound at load) and falls back to serve mode; a binary without its module does the same
# with the loader's reason, and the clipboard answers as it does without a desktop.
set -euo pipefail
exe=$(realpath "$1")
version=${TULVO_VERSION:?the project version, set by the test runner}
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config
unset DISPLAY WAYLAND_DISPLAY TULVO_TOKEN
mkdir -p "$home/tulvo" && printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$home" >"$home/tulvo/settings.json"
pid=""
trap '[ -z "$pid" ] || kill -9 $pid 2>/dev/null || true; rm -rf "$home"' EXIT
die() { echo "FAIL: $*"; exit 1; }
[ -f "$(dirname "$exe")/tulvo-desktop.so" ] || die "no tulvo-desktop.so beside $exe"

start() {  # out-file command...: starts Tulvo and waits for its start line
  local out=$1; shift
  TULVO_INSTANCE="dm-$$-$RANDOM" TULVO_TOKEN=tok "$@" >"$out" 2>"$out.err" &
  pid=$!
  for _ in $(seq 200); do grep -q '^http://127.0.0.1:' "$out" && return 0; sleep 0.05; done
  die "no start line: $(cat "$out" "$out.err")"
}
stop() { kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; pid=""; }
call() {  # out-file method args-json
  local port
  port=$(sed -n 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$1" | head -1)
  curl -s --max-time 10 -H "Authorization: Bearer tok" -H 'Content-Type: application/json' \
    -d "{\"method\":\"$2\",\"args\":$3}" "http://127.0.0.1:$port/api/call"
}
# A display number with no server behind it.
for n in $(seq 700 760); do [ -e "/tmp/.X11-unix/X$n" ] || { nodisplay=":$n"; break; }; done

# Serve mode without a display: answers without GTK or WebKitGTK in the process.
start "$home/serve" "$exe" --serve
[ "$(call "$home/serve" GetVersion '[]')" = "{\"result\":\"$version\"}" ] || die "serve call"
call "$home/serve" PasteClipboardEntry '["x"]' | grep -q 'clipboard unavailable' ||
  die "clipboard without a display: $(call "$home/serve" PasteClipboardEntry '["x"]')"
! grep -Eq 'libgtk-3|libwebkit2gtk|tulvo-desktop' /proc/$pid/maps || die "GTK mapped in serve mode"
stop

# Serve mode on a display: the first call is answered before anything loads the module; the
# clipboard watch and the tray load it afterwards.
if command -v Xvfb >/dev/null; then
  for n in $(seq 761 820); do [ -e "/tmp/.X11-unix/X$n" ] || { xdisp=$n; break; }; done
  Xvfb ":$xdisp" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap '[ -z "$pid" ] || kill -9 $pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
  for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X$xdisp" ] && break; sleep 0.05; done
  start "$home/xserve" env DISPLAY=":$xdisp" "$exe" --serve
  ! grep -q 'tulvo-desktop' /proc/$pid/maps || die "module mapped before the first call"
  [ "$(call "$home/xserve" GetVersion '[]')" = "{\"result\":\"$version\"}" ] || die "serve call, display"
  for _ in $(seq 600); do grep -q 'tulvo-desktop' /proc/$pid/maps && break; sleep 0.05; done
  grep -q 'tulvo-desktop' /proc/$pid/maps || die "module never loaded for the clipboard and tray"
  stop
  kill $xvfb 2>/dev/null || true
fi

# A window start whose display cannot open: the module loads with every symbol bound at load
# (LD_BIND_NOW: one the executable lacks fails here), its shell reports the display, and serve
# mode takes over.
start "$home/win" env DISPLAY="$nodisplay" LD_BIND_NOW=1 "$exe"
grep -q 'no window (cannot open the display); serving in the browser instead' "$home/win.err" ||
  die "window start: $(cat "$home/win.err")"
grep -q 'tulvo-desktop.so' /proc/$pid/maps || die "module not mapped"
call "$home/win" PasteClipboardEntry '["x"]' | grep -q 'clipboard unavailable' || die "clipboard, no GTK"
stop

# The binary alone, without its module: the same fallback, with the loader's reason.
mkdir "$home/alone" && cp "$exe" "$home/alone/tulvo"
start "$home/alone.out" env DISPLAY="$nodisplay" "$home/alone/tulvo"
grep -q 'no window (desktop module: .*tulvo-desktop.so.*); serving in the browser instead' \
  "$home/alone.out.err" || die "without the module: $(cat "$home/alone.out.err")"
call "$home/alone.out" PasteClipboardEntry '["x"]' | grep -q 'clipboard unavailable' ||
  die "clipboard without the module"
stop
echo ok
