#!/usr/bin/env bash
# The page's call wrappers are generated from the back end's method table; fail on drift.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/tulvo}
target=frontend/src/lib/bridge.ts
[ -f "$target" ] || exit 0
if ! diff -u "$target" <("$exe" --generate-bindings) >/dev/null; then
  echo "bindings: $target differs from '$exe --generate-bindings'; regenerate it with:" >&2
  echo "  $exe --generate-bindings > $target" >&2
  exit 1
fi
