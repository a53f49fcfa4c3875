#!/usr/bin/env bash
# tulvo.exe as a user has it under Wine: a prefix booted with `wineboot -i` and nothing changed
# (its own drives, the user's home as Windows sees it, no registry edits), a Desktop of 100,000
# entries and Start menus of real-shaped shortcuts. Checks the first answer, the catalogue,
# backslash paths, --toggle of the window and a clean exit; prints the times it measured.
# Usage: wine_default_prefix.sh BUILD_WIN (under a display: xvfb-run)
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$(realpath "${1:-build-win}")
work=$(mktemp -d "${TMPDIR:-/tmp}/tulvo-default-prefix.XXXXXX")
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TULVO_INSTANCE="default-prefix-$$" TULVO_BROWSER=none
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "default prefix: $*" >&2; [ -f "$log" ] && tail -n 30 "$log" >&2; exit 1; }
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
mkdir -p "$HOME/Desktop"
log=$work/none

# 100,000 entries below the Desktop (TULVO_DESKTOP_ENTRIES for more): folders of 249 files, a
# few shortcuts on top.
python3 - "$HOME/Desktop" "${TULVO_DESKTOP_ENTRIES:-100000}" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(int(sys.argv[2]) // 250):
    sub = os.path.join(root, "project-%03d" % d)
    os.mkdir(sub)
    for f in range(249):
        open(os.path.join(sub, "note-%03d.txt" % f), "w").close()
for name in ("Desk Probe Tool.lnk", "Desk Probe Site.url"):
    open(os.path.join(root, name), "wb").write(b"x")
PY
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1 || true
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -1)
menu="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
common="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
[ -d "$menu" ] || fail "no Start menu in the booted prefix"
# Shortcuts laid out as installers leave them (a shell link header, the target's relative path
# and working folder as counted UTF-16 strings), in the user's and the common Start menu.
python3 - "$menu" "$common" <<'PY'
import os, struct, sys, uuid
def lnk(path, target):
    flags = 0x08 | 0x10 | 0x80  # relative path, working folder, Unicode
    head = struct.pack("<I16sII", 0x4C, uuid.UUID("00021401-0000-0000-C000-000000000046").bytes_le,
                       flags, 0x20) + b"\0" * 24 + struct.pack("<IiIH", 1024, 0, 1, 0) + b"\0" * 10
    def s(t): return struct.pack("<H", len(t)) + t.encode("utf-16-le")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(head + s(target) + s(os.path.dirname(target)))
user, common = sys.argv[1:]
lnk(os.path.join(user, "Accessories", "Probe Editor.lnk"), "..\\..\\probe\\editor.exe")
lnk(os.path.join(user, "Probe Suite", "Tools", "Probe Sheets.lnk"), "..\\probe\\sheets.exe")
lnk(os.path.join(user, "Probe Suite", "Uninstall Probe Suite.lnk"), "..\\probe\\uninst.exe")
lnk(os.path.join(common, "Probe Common.lnk"), "C:\\probe\\common.exe")
PY
mkdir -p "$WINEPREFIX/drive_c/probe-files"
: >"$WINEPREFIX/drive_c/probe-files/tulvo-probe-report.txt"

# Serve mode: the first answer and what the catalogue and the file index hold.
out=$work/serve.out
t0=$(now)
wine "$win/tulvo.exe" --serve >"$out" 2>"$work/serve.err" &
pids+=($!)
serve=$!
for _ in $(seq 1200); do grep -q '^http://127.0.0.1:' "$out" && break; sleep 0.05; done
grep -q '^http://127.0.0.1:' "$out" || fail "no start line"
t1=$(now)
addr=$(head -1 "$out" | tr -d '\r')
base=${addr%%/\?token=*}
token=${addr##*token=}
call() {
  curl -sf -m 30 -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "$1" "$base/api/call"
}
version=$(sed -n 's/^project(tulvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
call '{"method":"GetVersion","args":[]}' | grep -q "\"result\":\"$version\"" || fail "GetVersion"
t2=$(now)
call '{"method":"Search","args":["calc"]}' | grep -q '"result":\[' || fail "Search"
t3=$(now)
log="$WINEPREFIX/drive_c/users/$user/tulvo/tulvo.log"
for _ in $(seq 600); do grep -q 'Scanned [0-9]* apps' "$log" 2>/dev/null && break; sleep 0.1; done
apps=$(call '{"method":"Search","args":["probe"]}')
for name in "Probe Editor" "Probe Sheets" "Probe Common" "Desk Probe Tool" "Desk Probe Site"; do
  grep -q "\"name\":\"$name\"" <<<"$apps" || fail "catalogue lacks $name: $apps"
done
if grep -q 'Uninstall Probe' <<<"$apps"; then fail "an uninstaller in the catalogue"; fi
grep -q '"path":"C:\\\\users\\\\[^"]*\\\\Accessories\\\\Probe Editor.lnk"' <<<"$apps" ||
  fail "shortcut path not in backslashes: $apps"
# The index walks the prefix's own drives (C: first); the probe file lies on C:.
files=""
for _ in $(seq 900); do
  files=$(call '{"method":"SearchFiles","args":["tulvo-probe-report"]}' || true)
  grep -q 'tulvo-probe-report.txt' <<<"$files" && break
  sleep 0.2
done
grep -q '"path":"C:\\\\probe-files\\\\tulvo-probe-report.txt"' <<<"$files" ||
  fail "file index path: $files"
if grep -o '"path":"[^"]*"' <<<"$files" | grep -q /; then fail "a '/' in a file path: $files"; fi
grep -q "apps: walk of C:\\\\users\\\\$user\\\\Desktop stopped at 50000 entries" "$log" ||
  fail "the Desktop walk was not bounded"
call '{"method":"ForceQuit","args":[]}' >/dev/null || true
code=0
wait "$serve" || code=$?
[ "$code" = 0 ] || fail "serve mode ended with $code"
echo "default prefix: start line $(ms "$t0" "$t1") ms after start, first answer $(ms "$t1" "$t2") ms" \
  "and a search $(ms "$t1" "$t3") ms after it"
echo "default prefix: catalogue: $(grep -o 'Scanned [0-9]* apps' "$log" | tail -1)"
grep -o 'app-scan took [^ ]*' "$log" | tail -1 | sed 's/^/default prefix: /' || true

# The window: shown at start, hidden and shown again by --toggle.
t0=$(now)
wine "$win/tulvo.exe" >"$work/window.out" 2>&1 &
pids+=($!)
window() { xdotool search --onlyvisible --name '^Tulvo$' 2>/dev/null | head -1; }
for _ in $(seq 600); do [ -n "$(window)" ] && break; sleep 0.1; done
[ -n "$(window)" ] || fail "the window did not show"
echo "default prefix: window visible $(ms "$t0" "$(now)") ms after start"
wine "$win/tulvo.exe" --toggle </dev/null >/dev/null 2>&1
for _ in $(seq 300); do [ -z "$(window)" ] && break; sleep 0.1; done
[ -z "$(window)" ] || fail "--toggle did not hide the window"
wine "$win/tulvo.exe" --toggle </dev/null >/dev/null 2>&1
for _ in $(seq 300); do [ -n "$(window)" ] && break; sleep 0.1; done
[ -n "$(window)" ] || fail "--toggle did not show the window again"
echo "default prefix: ok"
