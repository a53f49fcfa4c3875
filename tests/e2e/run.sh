#!/usr/bin/env bash
# Browser end-to-end tests: Debian's chromium through playwright-core against `tulvo --serve`.
# Without a display, a private Xvfb gives Tulvo a clipboard to watch.
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=$(realpath "${1:-build/tulvo}")
if [ ! -d frontend/node_modules/playwright-core ]; then
  echo "e2e: frontend/node_modules missing; run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p build/screenshots
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=""
  done
fi
node tests/e2e/e2e.mjs "$exe" "$(pwd)/build/screenshots"
