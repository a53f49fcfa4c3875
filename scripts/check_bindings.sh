#!/usr/bin/env bash
# The page's call wrappers and record types are generated from the back end's method table, its
# item kinds from the kinds table; fail on drift.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/tulvo}
status=0
check() {
  local target=$1 flag=$2
  [ -f "$target" ] || return 0
  if ! diff -u "$target" <("$exe" "$flag") >/dev/null; then
    echo "bindings: $target differs from '$exe $flag'; regenerate it with:" >&2
    echo "  $exe $flag > $target" >&2
    status=1
  fi
}
check frontend/src/lib/bridge.ts --generate-bindings
check frontend/src/lib/types.ts --generate-types
check frontend/src/lib/kinds.ts --generate-kinds
exit $status
