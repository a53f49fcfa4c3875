#!/usr/bin/env bash
# Every test: unit tests (CTest), the page's component tests, browser end-to-end, desktop smoke.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
echo "== layers"
bash scripts/check_layers.sh
echo "== format"
bash scripts/check_format.sh
echo "== unit tests"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
win=${WIN_BUILD:-build-win}
if [ -f "$win/tulvo.exe" ]; then
  bash scripts/test_windows.sh "$win"
fi
echo "== Debian package"
bash tests/package/deb.sh "$build"
if [ -f frontend/package.json ]; then
  echo "== page tests"
  (cd frontend && npm test --silent)
fi
if [ -x tests/e2e/run.sh ]; then
  echo "== browser end-to-end"
  bash tests/e2e/run.sh "$build/tulvo"
fi
if [ -x tests/desktop/run.sh ]; then
  echo "== desktop"
  bash tests/desktop/run.sh "$build/tulvo"
  bash tests/desktop/plugin_hang.sh "$build/tulvo"
fi
echo "== all tests passed"
