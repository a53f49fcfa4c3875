#!/usr/bin/env bash
# Free-text search per keystroke over the same 3,000 names: Tulvo in-process against
# `fzf --filter`, which is timed end to end (process start, reading the names, matching,
# printing), so the ratio favours the in-process number by the cost of a process start.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/search_bench"
[ -x "$bench" ] || { echo "search.sh: $bench not built"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bench" --dump-names="$tmp/names.txt" --dump-queries="$tmp/queries.txt"

echo "-- Tulvo, in-process (catalogue ranking alone, then the whole dispatcher)"
"$bench" --benchmark_filter='Keystroke' --benchmark_min_time=0.2 2>/dev/null |
  awk '/BM_/ { for (i = 1; i <= NF; i++) if ($i ~ /^p(50|99)_us=/) printf "  %-24s %s\n", $1, $i }' |
  tee "$tmp/ours.txt"
# One table row per percentile: the whole dispatcher against fzf (scripts/bench_figure.sh).
. scripts/bench_figure.sh
ours() {  # the dispatcher's counter, Google Benchmark's k/m/u suffixes undone
  awk -v p="$1" '$1 ~ /DispatchKeystroke/ && $2 ~ "^" p "_us=" { v = $2; sub(/.*=/, "", v); m = 1
    if (v ~ /k$/) m = 1e3; else if (v ~ /m$/) m = 1e-3; else if (v ~ /u$/) m = 1e-6
    sub(/[kmu]$/, "", v); printf "%g\n", v * m }' "$tmp/ours.txt"
}

if ! command -v fzf >/dev/null; then
  echo "-- fzf not installed: no comparison"
  figure "keystroke, 3,000 names, p50" "$(ours p50)" "fzf not installed" "" us
  figure "keystroke, 3,000 names, p99" "$(ours p99)" "fzf not installed" "" us
  exit 0
fi
echo "-- fzf --filter, end to end per keystroke ($(wc -l < "$tmp/queries.txt") keystrokes)"
: > "$tmp/times.txt"
while IFS= read -r q; do
  t0=$(date +%s%N)
  fzf --filter "$q" < "$tmp/names.txt" | head -n 12 > /dev/null || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 )) >> "$tmp/times.txt"
done < "$tmp/queries.txt"
sort -n "$tmp/times.txt" | awk '{ v[NR] = $1 } END {
  p50 = v[int(NR * 0.5) > 0 ? int(NR * 0.5) : 1]; p99 = v[int(NR * 0.99) > 0 ? int(NR * 0.99) : 1];
  printf "  fzf --filter (end to end) p50_us=%d p99_us=%d\n", p50, p99; print p50 > "/dev/stderr"; print p99 > "/dev/stderr" }' 2>"$tmp/fzf.txt"
figure "keystroke, 3,000 names, p50" "$(ours p50)" "fzf --filter (process)" "$(sed -n 1p "$tmp/fzf.txt")" us
figure "keystroke, 3,000 names, p99" "$(ours p99)" "fzf --filter (process)" "$(sed -n 2p "$tmp/fzf.txt")" us
