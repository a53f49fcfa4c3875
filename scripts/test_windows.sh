#!/usr/bin/env bash
# The Windows tests under a private Wine prefix: the test programs through CTest, the process
# tests and the browser end-to-end test against tulvo.exe --serve (the same scripts that drive
# the Linux binary, through tests/e2e/wine_tulvo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
win=$(realpath "${1:-build-win}")
# Window tests (window lists, snapping, capture, the confirmation dialog) need a display: the
# whole run, Wine's prefix start included, goes on a private X server when there is none.
if [ -z "${DISPLAY:-}" ] && [ -z "${TULVO_WIN_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
  export TULVO_WIN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$win"
fi
source scripts/wine_env.sh
trap wine_env_stop EXIT
echo "== Windows unit tests (Wine)"
(cd "$win" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
export TULVO_WIN_BUILD=$win
echo "== Windows process tests (Wine)"
bash tests/process/single_instance.sh tests/e2e/wine_tulvo.sh
bash tests/process/serve_api.sh tests/e2e/wine_tulvo.sh
echo "== Windows browser end-to-end (Wine)"
bash tests/e2e/run.sh tests/e2e/wine_tulvo.sh
