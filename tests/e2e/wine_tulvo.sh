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
wine "$win/tests/tulvo_env_run.exe" "USERPROFILE=$(zpath "$HOME")" "TULVO_INSTANCE=${TULVO_INSTANCE:-}" -- \
  "$(zpath "$win/tulvo.exe")" "$@" &
child=$!
# A Unix signal ends the Windows process outright (the job takes tulvo.exe along); the caller
# asked for the end, so it is a normal one, as SIGTERM is for the Linux build.
trap 'kill -TERM $child 2>/dev/null || true; wait $child 2>/dev/null || true; exit 0' TERM INT
wait $child
