#!/usr/bin/env bash
# Runs every benchmark program, then every side-by-side comparison script in bench/, and ends
# with one table: each figure beside its peer's and the ratio. A benchmark that fails is named
# in the table and makes the run fail, but never stops the others.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
figures=$(mktemp /tmp/tulvo-bench-figures-XXXXXX)
trap 'rm -f "$figures"' EXIT
export TULVO_BENCH_FIGURES="$figures"
failed=()
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 || failed+=("$(basename "$b")")
done
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s" "$build" || failed+=("$s")
done
echo
echo "== figures (ratio = Tulvo / peer; for times, below 1 is faster than the peer)"
python3 - "$figures" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
def num(s):
    try:
        return float(s)
    except ValueError:
        return None
def fmt(v, unit):
    x = num(v)
    if x is None:
        return v or "-"
    return (f"{x:,.3f}" if abs(x) < 10 else f"{x:,.1f}" if abs(x) < 1000 else f"{x:,.0f}") + " " + unit
w = max([len(r[0]) for r in rows] + [6])
print(f"  {'figure':<{w}}  {'Tulvo':>14}  {'peer':>14}  {'ratio':>7}  peer is")
for r in rows:
    name, ours, peer_name, peer, unit = (r + [""] * 5)[:5]
    a, b = num(ours), num(peer)
    ratio = f"{a / b:.3g}" if a is not None and b else "-"
    print(f"  {name:<{w}}  {fmt(ours, unit):>14}  {fmt(peer, unit):>14}  {ratio:>7}  {peer_name or '-'}")
PY
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}"
  exit 1
fi
