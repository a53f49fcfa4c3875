#!/usr/bin/env bash
# Static checks: clang-tidy with the checked-in .clang-tidy over the back end's sources, then
# svelte-check and the TypeScript compiler (strict) over the page. Any warning fails.
#   scripts/lint.sh [build]   (the build folder holds compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${LINT_JOBS:-$(nproc)}
db="$build/compile_commands.json"
[ -f "$db" ] || { echo "lint: no $db (configure the build first)" >&2; exit 1; }

echo "== clang-tidy"
# Every project source the build compiles: the compile database names them (Windows sources are
# only in the cross build's database and are checked by GCC there).
mapfile -t files < <(python3 - "$db" "$PWD/src/" <<'PY'
import json, sys
root = sys.argv[2]
seen = sorted({e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(root)})
print("\n".join(seen))
PY
)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
start=$(date +%s)
# The build makes GCC's warnings errors; clang's own diagnostics stay warnings here, so only
# what the checked-in config asks for is reported.
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy-19 -p "$build" --quiet --extra-arg=-Wno-error 2>/dev/null \
    >"$out" || true
warnings=$(grep -E ': (warning|error): ' "$out" | sort -u || true)
echo "clang-tidy: ${#files[@]} files in $(( $(date +%s) - start ))s"
if [ -n "$warnings" ]; then
  # Each finding with the lines clang-tidy printed under it.
  grep -E -A3 ': (warning|error): ' "$out" | head -400
  echo "lint: $(printf '%s\n' "$warnings" | wc -l) clang-tidy findings" >&2
  exit 1
fi

if [ -f frontend/package.json ]; then
  echo "== page type check"
  (cd frontend && npm run check --silent)
fi
echo "lint: clean"
