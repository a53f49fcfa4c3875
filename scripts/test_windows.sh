#!/usr/bin/env bash
# The Windows tests under a private Wine prefix: the test programs through CTest, the process
# tests and the browser end-to-end test against tulvo.exe --serve (the same scripts that drive
# the Linux binary, through tests/e2e/wine_tulvo.sh), then one run in a default prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
# Windows, the tray, the countdown strip, window snapping, captures and the confirmation dialog
# need a display: a private X server of its own, so
# nothing lands on a desktop someone else uses, 1920 pixels wide like a common screen.
if [ -z "${TULVO_WIN_XVFB:-}" ]; then
  exec env TULVO_WIN_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
win=$(realpath "${1:-build-win}")
source scripts/wine_env.sh
trap wine_env_stop EXIT
echo "== Windows unit tests (Wine)"
# Under load Wine now and then fails to start a test program at all (a 0.00 s failure with no
# output); such a test gets one more run. A test that fails in its own code fails both times.
(cd "$win" && ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2)
export TULVO_WIN_BUILD=$win
echo "== Windows process tests (Wine)"
bash tests/process/single_instance.sh tests/e2e/wine_tulvo.sh
bash tests/process/serve_api.sh tests/e2e/wine_tulvo.sh
echo "== Windows installer (Wine)"
bash tests/package/msi.sh "$win"
echo "== Windows browser end-to-end (Wine)"
bash tests/e2e/run.sh tests/e2e/wine_tulvo.sh
echo "== Windows in a default prefix (Wine)"
bash tests/e2e/wine_default_prefix.sh "$win"
