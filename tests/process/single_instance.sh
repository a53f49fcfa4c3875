#!/usr/bin/env bash
# Two starts: the second ends at once with 0; with a "tulvo://" link it hands the link over.
set -euo pipefail
exe=$1
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config TULVO_INSTANCE="test-$$-$RANDOM"
mkdir -p "$home/tulvo" && printf '{"indexDrives": ["%s"]}\n' "$home" >"$home/tulvo/settings.json"
out=$(mktemp)
"$exe" --serve >"$out" 2>"$out.err" &
pid=$!
trap 'kill $pid 2>/dev/null && wait $pid 2>/dev/null; rm -rf "$home" "$out" "$out.err"' EXIT
for _ in $(seq 300); do grep -q '^http://127.0.0.1:' "$out" && break; sleep 0.05; done
head -1 "$out" | tr -d '\r' | grep -Eq '^http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{64}$' || { echo "bad start line"; cat "$out" "$out.err"; exit 1; }

timeout 5 "$exe" --serve; echo "second start: exit $?"
timeout 5 "$exe" "tulvo:/" "tulvo://auth/callback?code=1" "tulvo://auth/callback?code=2"
# The running instance takes the last link over and removes the file (no service is set here, so
# the exchange fails and says why in the log; the browser test signs in through a fake service).
for _ in $(seq 60); do [ -e "$home/tulvo/deeplink.txt" ] || break; sleep 0.1; done
[ ! -e "$home/tulvo/deeplink.txt" ] || { echo "deeplink.txt not taken over"; exit 1; }
for _ in $(seq 30); do grep -q 'auth: code exchange failed' "$home/tulvo/tulvo.log" && break; sleep 0.1; done
[ "$(grep -c 'auth: code exchange failed: request failed: the Tulvo service address is not set' "$home/tulvo/tulvo.log")" = 1 ] || {
  echo "hand-over not handled once"; cat "$home/tulvo/tulvo.log"; exit 1; }
kill -0 $pid || { echo "the first instance stopped"; exit 1; }

bindings=$("$exe" --generate-bindings)
grep -q "export function Search(query: string, lang?: string)" <<<"$bindings" || { echo "bindings"; exit 1; }
echo ok
