#!/usr/bin/env bash
# Browser end-to-end tests: Debian's chromium through playwright-core against `tulvo --serve`.
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=$(realpath "${1:-build/tulvo}")
if [ ! -d frontend/node_modules/playwright-core ]; then
  echo "e2e: frontend/node_modules missing; run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p build/screenshots
exec node tests/e2e/e2e.mjs "$exe" "$(pwd)/build/screenshots"
