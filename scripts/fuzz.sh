#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60) each, FUZZ_PARALLEL (default 4) at a
# time. A target that crashes or reports does not stop the others; each one's outcome is listed
# at the end, with its log and reproducer, and the run fails if any target did.
#   scripts/fuzz.sh [build-fuzz]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
secs=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-4}
logs="$build/fuzz-logs"
mkdir -p "$logs"

# Stacks symbolized by the symbolizer of the compiler that built the targets.
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets=()
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] && targets+=("$f")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $build/fuzz (build with -DTULVO_FUZZ=ON)" >&2
  exit 1
fi

run_one() {
  local f=$1 name
  name=$(basename "$f")
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  "$f" -max_total_time="$secs" -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.rc"
}

echo "== fuzzing ${#targets[@]} targets for ${secs}s each, $parallel at a time"
running=0
for f in "${targets[@]}"; do
  run_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo "?")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' | tail -1)
  if [ "$rc" = 0 ]; then
    printf '  ok      %-24s %s runs\n' "$name" "${runs:-?}"
  else
    failed=$((failed + 1))
    crash=$(ls -t "$build/artifacts/$name/" 2>/dev/null | head -1)
    printf '  FAILED  %-24s exit %s; log %s%s\n' "$name" "$rc" "$logs/$name.log" \
      "${crash:+; reproducer $build/artifacts/$name/$crash}"
    grep -m3 -E 'ERROR: |runtime error: |SUMMARY: ' "$logs/$name.log" | sed 's/^/            /'
  fi
done
if [ "$failed" -gt 0 ]; then
  echo "fuzz: $failed of ${#targets[@]} targets failed"
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${secs}s without a finding"
