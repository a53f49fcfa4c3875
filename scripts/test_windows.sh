#!/usr/bin/env bash
# The Windows tests under a private Wine prefix: the test programs through CTest, then the
# browser end-to-end test against tulvo.exe --serve.
set -euo pipefail
cd "$(dirname "$0")/.."
win=${1:-build-win}
source scripts/wine_env.sh
trap wine_env_stop EXIT
echo "== Windows unit tests (Wine)"
(cd "$win" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
