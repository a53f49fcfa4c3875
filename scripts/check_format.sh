#!/usr/bin/env bash
# Reports every tracked C++ file whose layout differs from .clang-format and fails when one does.
# With --fix, rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format-19}
if ! command -v "$fmt" >/dev/null; then
  echo "check_format: $fmt not found (make deps installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i --style=file "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$fmt" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "check_format: $f differs from .clang-format"
    bad=1
  fi
done
exit $bad
