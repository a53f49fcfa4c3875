#!/usr/bin/env bash
# Runs Tulvo: the window under a display, otherwise serve mode (prints the address to open).
set -euo pipefail
exe=${1:-build/tulvo}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: serving in the browser. Open the address printed below."
  exec "$exe" --serve "${@:2}"
fi
exec "$exe" "${@:2}"
