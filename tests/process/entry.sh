#!/usr/bin/env bash
# The entry point as a user meets it: usage and version, the serve token's sources, a second
# start, the end-of-session signals (saved like ForceQuit) and crash reports.
set -euo pipefail
exe=$1
version=${TULVO_VERSION:?the project version, set by the test runner}
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config TULVO_INSTANCE="entry-$$-$RANDOM"
unset DISPLAY WAYLAND_DISPLAY TULVO_TOKEN
mkdir -p "$home/tulvo" && printf '{"indexDrives": ["%s"]}\n' "$home" >"$home/tulvo/settings.json"
pids=()
trap 'for p in "${pids[@]}"; do kill -9 $p 2>/dev/null || true; done; rm -rf "$home"' EXIT
die() { echo "FAIL: $*"; exit 1; }

"$exe" --help >"$home/help" || die "--help exit $?"
grep -q -- "--serve" "$home/help" && grep -q "TULVO_TOKEN" "$home/help" && grep -q -- "--token -" "$home/help" ||
  die "usage: $(cat "$home/help")"
[ "$("$exe" --version)" = "Tulvo $version" ] || die "--version"

# Starts serve mode with the given extra arguments and environment, waits for the start line.
start() {
  local out=$1; shift
  "$@" <&0 >"$out" 2>"$out.err" &
  pids+=($!)
  for _ in $(seq 200); do grep -q '^http://127.0.0.1:' "$out" && return 0; sleep 0.05; done
  die "no start line: $(cat "$out" "$out.err")"
}
call() {  # port token method args-json
  curl -s --max-time 10 -H "Authorization: Bearer $2" -H 'Content-Type: application/json' \
    -d "{\"method\":\"$3\",\"args\":$4}" "http://127.0.0.1:$1/api/call"
}
port_of() { sed -n 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$1" | head -1; }

# The token from the environment, then from standard input; neither shows in the arguments.
start "$home/o1" env TULVO_TOKEN=envtoken123 "$exe" --serve
grep -q '?token=envtoken123$' "$home/o1" || die "env token: $(head -1 "$home/o1")"
pid=${pids[-1]}
! tr '\0' ' ' </proc/$pid/cmdline | grep -q envtoken123 || die "token in the arguments"
[ "$(call "$(port_of "$home/o1")" envtoken123 GetVersion '[]')" = "{\"result\":\"$version\"}" ] || die "env token call"

# A second plain start says Tulvo already runs, on standard error, and ends with 0.
set +e
timeout 10 "$exe" --serve >"$home/second" 2>"$home/second.err"
rc=$?
set -e
[ $rc -eq 0 ] || die "second start exit $rc"
grep -q "already running" "$home/second.err" || die "second start said: $(cat "$home/second" "$home/second.err")"

# Each end-of-session signal ends the process the way ForceQuit does: saved, logged, exit 0.
for sig in TERM INT HUP; do
  kill -0 "${pids[-1]}" 2>/dev/null || start "$home/o1" env TULVO_TOKEN=envtoken123 "$exe" --serve
  pid=${pids[-1]}
  port=$(port_of "$home/o1")
  call "$port" envtoken123 AddQuickAction "[\"Q$sig\",\"\",\"app\",\"/q/$sig\",\"\"]" >/dev/null
  kill -s $sig $pid
  set +e
  wait $pid
  rc=$?
  set -e
  [ $rc -eq 0 ] || die "SIG$sig: exit $rc"
  grep -q "SIG$sig received" "$home/tulvo/tulvo.log" || die "SIG$sig not logged"
  tail -1 "$home/tulvo/tulvo.log" | grep -q "=== Tulvo stopped" || die "SIG$sig: log not closed"
  grep -q "/q/$sig" "$home/tulvo/settings.json" || die "SIG$sig: settings not saved"
  rm -f "$home/o1"
done

start "$home/o2" "$exe" --serve --token - <<<"stdintoken456"
grep -q '?token=stdintoken456$' "$home/o2" || die "stdin token: $(head -1 "$home/o2")"
kill -9 "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true

# Hard crashes write a log line with a stack; a fault while loading the settings is reported as a
# panic with the stack where it was thrown.
for fault in segv settings; do
  set +e
  TULVO_TEST_FAULT=$fault timeout 20 "$exe" --serve >"$home/crash" 2>"$home/crash.err"
  rc=$?
  set -e
  [ $rc -ge 128 ] || die "$fault: exit $rc"
  grep -q "ERROR: crash: SIG" "$home/tulvo/tulvo.log" || die "$fault: no crash line in the log"
  [ "$(grep -A40 "ERROR: crash: SIG" "$home/tulvo/tulvo.log" | grep -c "main+")" -ge 1 ] || die "$fault: no stack"
  grep -q "ERROR: crash: SIG" "$home/crash.err" || die "$fault: nothing on stderr"
  : >"$home/tulvo/tulvo.log"
done
grep -q "panic: injected fault while settings" "$home/crash.err" || die "no panic message"

# A fault while building the application object reaches the error service as a fatal report
# that carries the stack where it was thrown.
cat >"$home/service.py" <<'PY'
import http.server, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        open(sys.argv[2], 'ab').write(self.path.encode() + b' ' + body + b'\n')
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
open(sys.argv[1], 'w').write(str(s.server_port))
s.serve_forever()
PY
python3 "$home/service.py" "$home/service.port" "$home/reports" &
pids+=($!)
for _ in $(seq 100); do [ -s "$home/service.port" ] && break; sleep 0.05; done
printf '{"indexDrives": ["%s"], "serviceBaseUrl": "http://127.0.0.1:%s"}\n' "$home" "$(cat "$home/service.port")" \
  >"$home/tulvo/settings.json"
set +e
TULVO_TEST_FAULT=app timeout 20 "$exe" --serve >/dev/null 2>&1
set -e
grep -q '^/api/errors .*"severity":"fatal","message":"injected fault while app","stack":".*main' "$home/reports" ||
  die "panic report: $(cat "$home/reports" 2>/dev/null)"
echo ok
