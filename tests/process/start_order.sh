#!/usr/bin/env bash
# Start-up runs beside the serve shell. With the steps held back before the catalogue scan (a
# named pipe the program reads at that step), calls are answered, managers not made yet answer
# empty values, and a file query after a restart answers from the saved index although the walk
# never ran and the file is gone from the disk. Released, the steps go on, the page is told
# ("results-changed") and the catalogue answers.
set -euo pipefail
exe=$1
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_DATA_DIRS=$home/none TULVO_INSTANCE="order-$$-$RANDOM"
unset DISPLAY WAYLAND_DISPLAY TULVO_TEST_HOLD
tree=$home/tree
mkdir -p "$tree/Work" "$home/tulvo" "$XDG_DATA_HOME/applications"
echo plan >"$tree/Work/quarterly-plan.txt"
printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$tree" >"$home/tulvo/settings.json"
printf '[Desktop Entry]\nType=Application\nName=Zebrafish Viewer\nExec=/bin/true\n' \
  >"$XDG_DATA_HOME/applications/zebrafish.desktop"
out=$(mktemp)
pid="" events=""
stop() {
  [ -z "$events" ] || { kill "$events" 2>/dev/null || true; wait "$events" 2>/dev/null || true; }
  events=""
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  pid=""
}
# A program still held at a step is let go before it is stopped (opened for reading and
# writing, the pipe never blocks this script).
release() { [ -p "$home/hold" ] && { exec 3<>"$home/hold"; echo go >&3; exec 3>&-; }; true; }
trap 'release; stop; rm -rf "$home" "$out" "$out.err" "$out.events"' EXIT
fail() { echo "start_order: $*"; cat "$out.err" 2>/dev/null | tail -20; exit 1; }
start() {
  # Another lock holder may linger a moment after the last stop.
  for _ in $(seq 40); do
    : >"$out"
    "$exe" --serve >"$out" 2>"$out.err" &
    pid=$!
    for _ in $(seq 400); do
      grep -q '^http://127.0.0.1:' "$out" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q '^http://127.0.0.1:' "$out" && break
    wait "$pid" 2>/dev/null || true
    pid=""
    sleep 0.25
  done
  [ -n "$pid" ] || fail "no start address"
  addr=$(head -1 "$out" | tr -d '\r')
  base=${addr%%/\?token=*}
  token=${addr##*token=}
}
call() {
  curl -sf -m 20 -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "$1" "$base/api/call"
}
# Waits up to 30 s for a call's answer to hold a text.
await() {
  for _ in $(seq 300); do call "$1" | grep -q "$2" && return 0; sleep 0.1; done
  fail "$1 never answered with $2: $(call "$1")"
}

# The first run walks the tree and saves the index.
start
for _ in $(seq 300); do grep -qs 'quarterly-plan' "$home/tulvo/fileindex.json" && break; sleep 0.1; done
grep -qs 'quarterly-plan' "$home/tulvo/fileindex.json" || fail "the walk saved no fileindex.json"
await '{"method":"Search","args":["zebrafish"]}' '"name":"Zebrafish Viewer"'
stop

# A restart held before the catalogue scan: only the saved index knows the file now.
rm -rf "$tree/Work"
mkfifo "$home/hold"
TULVO_TEST_HOLD="4:$home/hold" start
call '{"method":"GetVersion","args":[]}' | grep -q '"result":"' || fail "GetVersion while held"
[ "$(call '{"method":"GetTimers","args":[]}')" = '{"result":[]}' ] || fail "GetTimers while held"
call '{"method":"Search","args":["zebrafish"]}' | grep -q 'Zebrafish' && fail "catalogue before step 4"
files=$(call '{"method":"SearchFiles","args":["quarterly"]}')
printf '%s' "$files" | grep -q '"name":"quarterly-plan.txt"' ||
  fail "first file query after a restart: $files"
call '{"method":"Search","args":["quarterly"]}' | grep -q 'quarterly-plan.txt' ||
  fail "Search after a restart holds no file"
call '{"method":"GetFileIndexStats","args":[]}' | grep -q '"totalFiles":2,' || fail "stats while held"
grep -q 'Tulvo: scanned' "$out" && fail "start-up went past the held step"

curl -isN -m 60 -H "Authorization: Bearer $token" "$base/api/events" >"$out.events" &
events=$!
for _ in $(seq 300); do grep -q '^HTTP/1.1 200' "$out.events" && break; sleep 0.1; done
grep -q '^HTTP/1.1 200' "$out.events" || fail "no event stream"
echo go >"$home/hold"
await '{"method":"Search","args":["zebrafish"]}' '"name":"Zebrafish Viewer"'
for _ in $(seq 300); do grep -q '^event: results-changed' "$out.events" && break; sleep 0.1; done
grep -q '^event: results-changed' "$out.events" || fail "no results-changed event"
# Once started, the index walks again on request and finds the tree empty.
call '{"method":"ReindexFiles","args":[]}' | grep -q 'Re-indexing started' || fail "ReindexFiles"
await '{"method":"GetFileIndexStats","args":[]}' '"totalFiles":0,'
stop
echo ok
