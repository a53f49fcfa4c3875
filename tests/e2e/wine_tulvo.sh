#!/usr/bin/env bash
# Stands in for the Linux binary in the end-to-end harness: runs tulvo.exe under Wine with the
# harness's HOME as its profile folder. The settings the harness wrote name that folder as a
# Unix path; the Windows build reads it as the Z: path of the same folder.
set -euo pipefail
win=${TULVO_WIN_BUILD:?}
zpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
settings="$HOME/tulvo/settings.json"
if [ -f "$settings" ]; then
  esc=$(zpath "$HOME" | sed 's/\\/\\\\\\\\/g')
  sed -i "s#\"$HOME\"#\"$esc\"#g" "$settings"
fi
exec wine "$win/tests/tulvo_env_run.exe" "USERPROFILE=$(zpath "$HOME")" "TULVO_INSTANCE=${TULVO_INSTANCE:-}" -- \
  "$(zpath "$win/tulvo.exe")" "$@"
