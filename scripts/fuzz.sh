#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60) each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
secs=${FUZZ_SECONDS:-60}
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  echo "== $(basename "$f") for ${secs}s"
  mkdir -p "$build/corpus/$(basename "$f")"
  "$f" -max_total_time="$secs" -max_len=4096 "$build/corpus/$(basename "$f")"
done
