#!/usr/bin/env bash
# Runs every benchmark program, then every side-by-side comparison script in bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s" "$build"
done
