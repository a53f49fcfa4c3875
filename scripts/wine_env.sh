#!/usr/bin/env bash
# Source this: a private Wine prefix for the Windows tests (reported as Windows 10), its server
# started with closed standard streams so no background service holds the caller's output pipe
# open, and wine_env_stop to end it. Ready prefixes are cached and copied, not booted each time.
set -euo pipefail
: "${WINEDEBUG:=-all}"
export WINEDEBUG WINEDLLOVERRIDES="mscoree,mshtml="
tulvo_wine_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tulvo/wine-prefix-$(wine --version 2>/dev/null | tr -c 'a-zA-Z0-9.\n' _)
if [ ! -f "$tulvo_wine_cache/.ready" ]; then
  rm -rf "$tulvo_wine_cache.tmp" && mkdir -p "$tulvo_wine_cache.tmp"
  WINEPREFIX=$tulvo_wine_cache.tmp wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX=$tulvo_wine_cache.tmp wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
    /v CurrentVersion /d 10.0 /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$tulvo_wine_cache.tmp wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
    /v CurrentBuild /d 19045 /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$tulvo_wine_cache.tmp wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
    /v CurrentBuildNumber /d 19045 /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$tulvo_wine_cache.tmp wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' \
    /v ProductName /d 'Windows 10 Pro' /f </dev/null >/dev/null 2>&1
  WINEPREFIX=$tulvo_wine_cache.tmp wineserver -w </dev/null >/dev/null 2>&1 || true
  touch "$tulvo_wine_cache.tmp/.ready"
  rm -rf "$tulvo_wine_cache" && mv "$tulvo_wine_cache.tmp" "$tulvo_wine_cache"
fi
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tulvo-wine.XXXXXX")
export WINEPREFIX
cp -a "$tulvo_wine_cache/." "$WINEPREFIX/"
# Z: is the machine's whole file system, as in any prefix; the tests' settings name the folders
# to index, so no test walks it (tests/e2e/wine_default_prefix.sh runs the defaults).
rm -f "$WINEPREFIX/dosdevices/z:"
ln -s / "$WINEPREFIX/dosdevices/z:"
wineserver -p </dev/null >/dev/null 2>&1
# The first program starts the background services; they must not inherit a caller's pipe.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wine_env_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
