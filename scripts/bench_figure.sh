# Sourced by the bench scripts: figure NAME OURS PEER-NAME PEER UNIT adds one row to the table
# scripts/bench.sh prints at the end (nothing when run on its own).
figure() {
  [ -n "${TULVO_BENCH_FIGURES:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" >> "$TULVO_BENCH_FIGURES"
}
