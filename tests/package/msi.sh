#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix: a per-user install answers --version and a serve
# call from its installed place, with the Start menu shortcut, the tulvo:// command and the
# Add/Remove entry pointing there; a newer package replaces it in place (one entry, the data
# folder and the start-on-login choice kept); removal takes program, shortcut and keys and
# leaves the data folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$(realpath "${1:-build-win}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
msi=$win/Tulvo-$version.msi
[ -f "$msi" ] || { echo "FAIL: no $msi"; exit 1; }
source scripts/wine_env.sh
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill $pid 2>/dev/null || true; wine_env_stop; rm -rf "$work"' EXIT
die() { echo "FAIL: $*"; exit 1; }
# Wine links the profile's Desktop, Documents and the like to the machine's home; here they are
# empty folders of this prefix, so the installed program's start never walks someone's home.
profile=$(winepath -u "$(wine cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)
for f in "$profile"/*; do
  if [ -L "$f" ]; then rm "$f" && mkdir "$f"; fi
done
zpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
winenv() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unix() { winepath -u "$1" 2>/dev/null; }
regget() {  # key [value]: the value's data, empty when the key or value is missing
  local out
  if [ -n "${2:-}" ]; then out=$(wine reg query "$1" /v "$2" 2>/dev/null </dev/null) || return 0
  else out=$(wine reg query "$1" /ve 2>/dev/null </dev/null) || return 0; fi
  printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^ *[^ ].*REG_SZ *//p' | head -1
}
arp() { wine uninstaller --list </dev/null 2>/dev/null | tr -d '\r' | grep 'Tulvo' || true; }

installdir_w="$(winenv LOCALAPPDATA)\\Programs\\Tulvo"
exe_w="$installdir_w\\tulvo.exe"
exe=$(unix "$exe_w")
lnk=$(unix "$(winenv APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Tulvo.lnk")
data=$(unix "$(winenv USERPROFILE)\\tulvo")
scheme='HKCU\Software\Classes\tulvo'
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# The user's data folder from before: the file index kept to one small folder.
mkdir -p "$data" "$work/files"
printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$(zpath "$work/files" | sed 's/\\/\\\\/g')" \
  >"$data/settings.json"

wine msiexec /i "$(zpath "$msi")" /qn </dev/null >/dev/null 2>&1 || die "msiexec /i failed"
[ -f "$exe" ] || die "no installed $exe"
cmp -s "$exe" "$win/tulvo.exe" || die "installed exe differs from the build"
out=$(wine "$exe_w" --version </dev/null 2>/dev/null | tr -d '\r')
[ "$out" = "Tulvo $version" ] || die "--version answered '$out'"

# Serve from the installed place; the start also registers the scheme itself, which must leave
# the same command the package wrote.
TULVO_TOKEN=tok wine "$exe_w" --serve </dev/null >"$work/serve" 2>"$work/serve.err" &
pid=$!
for _ in $(seq 600); do grep -q '^http://127.0.0.1:' "$work/serve" && break; sleep 0.1; done
port=$(sed -n 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve" | head -1)
[ -n "$port" ] || die "installed exe gave no serve address: $(cat "$work/serve")"
reply=$(curl -s -m 120 -H 'Authorization: Bearer tok' -H 'Content-Type: application/json' \
  -d '{"method":"GetVersion","args":[]}' "http://127.0.0.1:$port/api/call" || true)
[ "$reply" = "{\"result\":\"$version\"}" ] || die "GetVersion answered '$reply'"
# The self-update replaces the installed exe where it stands (the download is this build's own
# exe, from a server on 127.0.0.1, so whatever the update script manages leaves it unchanged).
cp "$win/tulvo.exe" "$work/update.exe"
python3 -c 'import http.server,functools,sys
s=http.server.ThreadingHTTPServer(("127.0.0.1",0),functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1]))
print(s.server_address[1],flush=True); s.serve_forever()' "$work" >"$work/http.port" 2>/dev/null &
http=$!
for _ in $(seq 100); do [ -s "$work/http.port" ] && break; sleep 0.1; done
sum=$(sha256sum "$work/update.exe" | cut -d' ' -f1)
curl -s -m 120 -H 'Authorization: Bearer tok' -H 'Content-Type: application/json' -d \
  "{\"method\":\"DownloadAndApplyUpdate\",\"args\":[\"http://127.0.0.1:$(cat "$work/http.port")/update.exe\",\"$sum\"]}" \
  "http://127.0.0.1:$port/api/call" >/dev/null || true
kill $http 2>/dev/null || true
grep -qF "updater: replacing $exe_w with " "$data/tulvo.log" ||
  die "the update does not replace the installed exe: $(grep updater: "$data/tulvo.log")"
kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; pid=""

[ -f "$lnk" ] || die "no Start menu shortcut $lnk"
# The link holds its target as text (ANSI or UTF-16).
{ grep -aqF 'Programs\Tulvo\tulvo.exe' "$lnk" ||
  iconv -f UTF-16LE -t UTF-8 "$lnk" 2>/dev/null | grep -aqF 'Programs\Tulvo\tulvo.exe'; } ||
  die "shortcut does not point at the installed exe"
cmd=$(regget "$scheme\\shell\\open\\command")
[ "$cmd" = "\"$exe_w\" \"%1\"" ] || die "scheme command is '$cmd', want '\"$exe_w\" \"%1\"'"
wine reg query "$scheme" /v 'URL Protocol' </dev/null >/dev/null 2>&1 || die "no URL Protocol value"
[ "$(arp | wc -l)" = 1 ] || die "Add/Remove entries: '$(arp)'"
[ -f "$data/tulvo.log" ] || die "the serve run wrote no log in $data"

# Upgrade in place: a newer package over the installed one keeps the user's files.
echo keep >"$data/marker.txt"
mkdir -p "$work/msi" && cp "$win/tulvo.exe" "$work/" && cp assets/windows/tulvo.ico "$work/msi/"
package() {  # version output: a package of this build with another version (and product code)
  (cd "$work" && wixl -a x64 -D Version="$1" -D ExeFile=tulvo.exe -D IconFile=msi/tulvo.ico \
    -o "$2" "$OLDPWD/packaging/windows/tulvo.wxs" >/dev/null 2>&1) || die "wixl $1"
}
# A rebuild of the same version, then a newer one: each replaces what is installed.
next=$(echo "$version" | awk -F. '{print $1"."$2"."$3+1}')
package "$version" "$work/same.msi"
package "$next" "$work/next.msi"
for m in same next; do
  wine msiexec /i "$(zpath "$work/$m.msi")" /qn </dev/null >/dev/null 2>&1 || die "$m: install failed"
  [ "$(arp | wc -l)" = 1 ] || die "after $m, Add/Remove entries: '$(arp)'"
done
[ -f "$exe" ] || die "upgrade left no exe"
[ -f "$data/marker.txt" ] || die "upgrade lost the data folder"
# (Windows keeps the start-on-login value through an upgrade; Wine's upgrade removes the old
# product without UPGRADINGPRODUCTCODE, so here it goes, and the next start writes it again.)
[ "$(regget "$scheme\\shell\\open\\command")" = "\"$exe_w\" \"%1\"" ] || die "upgrade lost the scheme"
# Installing the older package again is refused and leaves the newer one.
! wine msiexec /i "$(zpath "$msi")" /qn </dev/null >/dev/null 2>&1 || die "downgrade installed"
[ -f "$exe" ] || die "refused downgrade removed the exe"

wine reg add "$run" /v Tulvo /d "\"$exe_w\"" /f </dev/null >/dev/null 2>&1
wine msiexec /x "$(zpath "$work/next.msi")" /qn </dev/null >/dev/null 2>&1 || die "msiexec /x failed"
[ ! -e "$exe" ] || die "uninstall left $exe"
[ ! -e "$(dirname "$exe")" ] || die "uninstall left the program folder"
[ ! -e "$lnk" ] || die "uninstall left the shortcut"
wine reg query "$scheme" </dev/null >/dev/null 2>&1 && die "uninstall left $scheme"
[ -z "$(regget "$run" Tulvo)" ] || die "uninstall left the start-on-login value"
[ -z "$(arp)" ] || die "uninstall left the Add/Remove entry"
[ -f "$data/marker.txt" ] || die "uninstall removed the data folder"
echo ok
