#!/usr/bin/env bash
# The real `tulvo --serve` process from outside (bench/serve.py): start -> first answer, Search
# keystrokes after a restart with a stored index of 500,000 entries, and kept-alive calls
# against a new connection per call. Goals (reported, never asserted): start -> first answer
# <= 40 ms; keystroke p99 <= 1 ms at 500k after a restart; kept-alive p99 <= 1 ms.
#   bench/serve.sh [build-dir]     TULVO_BENCH_SERVE_ENTRIES, TULVO_BENCH_SERVE_STARTS
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
exe="$build/tulvo"
[ -x "$exe" ] || { echo "serve.sh: $exe not built (make bench)"; exit 1; }
exe=$(realpath "$exe")
floor="" client=""
[ -x "$build/bench/tulvo_serve_floor" ] && floor=$(realpath "$build/bench/tulvo_serve_floor")
[ -x "$build/bench/tulvo_serve_client" ] && client=$(realpath "$build/bench/tulvo_serve_client")
[ -n "$floor" ] || echo "serve.sh: no bench/tulvo_serve_floor built: no floor to compare with"
[ -n "$client" ] || echo "serve.sh: no bench/tulvo_serve_client built: timing with a Python client"
work=$(mktemp -d /tmp/tulvo-serve-XXXXXX)
# Servers still running when this script ends (interrupted or failed) end with it.
cleanup() {
  if [ -f "$work/pids" ]; then
    # Only a pid that still runs one of our programs (a finished one's number may be reused).
    while read -r pid; do
      exe_of=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
      [ "$exe_of" = "$exe" ] || [ "$exe_of" = "$floor" ] && kill -9 "$pid" 2>/dev/null || true
    done <"$work/pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
python3 bench/serve.py "$exe" "$floor" "$client" "$work" "$work/pids" || {
  echo "serve.sh: failed; the servers' standard error:"; tail -20 "$work/serve.err" 2>/dev/null; exit 1; }
