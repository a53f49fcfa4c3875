#!/usr/bin/env bash
# Builds the page into frontend/dist (embedded in the executable by the CMake build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f frontend/package.json ]; then
  echo "page: no frontend yet"
  exit 0
fi
cd frontend
# Type errors and compiler warnings fail the build, before the bundle is made.
npm run check --silent
npm run build --silent
