#!/usr/bin/env bash
# The serve shell's calls from outside: the version, a calculation, and settings saved with an
# AI key that reaches the file only in protected form and loads back in the clear.
set -euo pipefail
exe=$1
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config TULVO_INSTANCE="api-$$-$RANDOM"
mkdir -p "$home/tulvo" && printf '{"indexDrives": ["%s"]}\n' "$home" >"$home/tulvo/settings.json"
out=$(mktemp)
pid=""
trap 'stop; rm -rf "$home" "$out" "$out.err"' EXIT
stop() { [ -z "$pid" ] || { kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; }; pid=""; }
start() {
  "$exe" --serve >"$out" 2>"$out.err" &
  pid=$!
  for _ in $(seq 300); do grep -q '^http://127.0.0.1:' "$out" && break; sleep 0.05; done
  addr=$(head -1 "$out" | tr -d '\r')  # the Windows build ends lines with CR LF
  base=${addr%%/\?token=*}
  token=${addr##*token=}
}
start
call() {
  curl -sf -m 20 -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "$1" "$base/api/call"
}
call '{"method":"GetVersion","args":[]}' | grep -Eq '"result":"[0-9]+\.[0-9]+\.[0-9]+"' || { echo "GetVersion"; exit 1; }
call '{"method":"Search","args":["2+2"]}' | grep -q '"name":"4"' || { echo "Search 2+2"; call '{"method":"Search","args":["2+2"]}'; exit 1; }
settings=$(call '{"method":"GetSettings","args":[]}' | sed 's/^{"result":\(.*\)}$/\1/')
changed=$(printf '%s' "$settings" | sed 's/"aiKey":"[^"]*",\?//; s/^{/{"aiKey":"sk-test-123",/')
call "{\"method\":\"SaveSettings\",\"args\":[$changed]}" >/dev/null || { echo "SaveSettings"; exit 1; }
grep -q '"aiKey": "dpapi:' "$home/tulvo/settings.json" || { echo "aiKey not protected"; cat "$home/tulvo/settings.json"; exit 1; }
if grep -q 'sk-test-123' "$home/tulvo/settings.json"; then echo "aiKey in the clear"; exit 1; fi
stop
# The next start (another lock holder may linger a moment) reads the key back in the clear.
for _ in $(seq 20); do start; grep -q '^http' "$out" && break; stop; sleep 0.5; done
call '{"method":"GetSettings","args":[]}' | grep -q '"aiKey":"sk-test-123"' || { echo "aiKey not loaded back"; exit 1; }
echo ok
