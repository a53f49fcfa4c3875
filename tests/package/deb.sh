#!/usr/bin/env bash
# The Debian package, unpacked into a scratch root: the files a desktop needs (program, desktop
# module, menu entry with the tulvo:// handler, AppStream record, icons), its Depends, a start
# from the unpacked tree through the bin/tulvo link that answers --version and a serve call and
# loads its module from beside the resolved program, and lintian without errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/tulvo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
root=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill $pid 2>/dev/null || true; rm -rf "$root"' EXIT
die() { echo "FAIL: $*"; exit 1; }
dpkg-deb -x "$deb" "$root/tree"
t=$root/tree
id=app.tulvo.Tulvo

[ "$(readlink "$t/usr/bin/tulvo")" = ../lib/tulvo/tulvo ] || die "usr/bin/tulvo is not a link to ../lib/tulvo/tulvo"
[ -x "$t/usr/lib/tulvo/tulvo" ] || die "no program in usr/lib/tulvo"
[ -f "$t/usr/lib/tulvo/tulvo-desktop.so" ] || die "no desktop module in usr/lib/tulvo"
desktop=$t/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || die "desktop entry"
grep -qx 'Exec=tulvo %u' "$desktop" || die "desktop entry does not start tulvo with the link"
grep -qx 'MimeType=x-scheme-handler/tulvo;' "$desktop" || die "no tulvo:// handler"
icon=$(sed -n 's/^Icon=//p' "$desktop")
appstreamcli validate --no-net "$t/usr/share/metainfo/$id.metainfo.xml" >/dev/null || die "metainfo"
for size in 16 22 24 32 48 64 128 256; do
  png=$t/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || die "icon $png"
done
[ -f "$t/usr/share/doc/tulvo/copyright" ] || die "no copyright file"

depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libc6 libstdc++6 libicu72 libre2-9 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4; do
  printf '%s' "$depends" | tr ',' '\n' | awk '{print $1}' | grep -qxF "$pkg" ||
    die "Depends lacks $pkg: $depends"
done

# From the unpacked tree, with a home of its own.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
mkdir -p "$HOME/tulvo"
printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$root/home" >"$HOME/tulvo/settings.json"
[ "$("$t/usr/bin/tulvo" --version)" = "Tulvo $version" ] || die "--version"
unset DISPLAY WAYLAND_DISPLAY
TULVO_INSTANCE="deb-$$" TULVO_TOKEN=tok "$t/usr/bin/tulvo" --serve >"$root/serve" 2>"$root/serve.err" &
pid=$!
for _ in $(seq 300); do grep -q '^http://127.0.0.1:' "$root/serve" && break; sleep 0.1; done
port=$(sed -n 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$root/serve" | head -1)
[ -n "$port" ] || die "no serve address: $(cat "$root/serve.err")"
reply=$(curl -s -m 30 -H 'Authorization: Bearer tok' -d '{"method":"GetVersion","args":[]}' \
  "http://127.0.0.1:$port/api/call" || true)
[ "$reply" = "{\"result\":\"$version\"}" ] || die "GetVersion answered '$reply'"
# The page is carried inside the program.
curl -s -m 30 "http://127.0.0.1:$port/?token=tok" | grep -qi '<html' || die "no page served"
kill $pid; wait $pid 2>/dev/null || true; pid=""
TULVO_VERSION=$version bash tests/process/desktop_module.sh "$t/usr/bin/tulvo" >/dev/null ||
  die "desktop module from the package"

lintian --fail-on error "$deb" >"$root/lintian" 2>&1 ||
  die "lintian: $(cat "$root/lintian")"
grep '^E:' "$root/lintian" && die "lintian errors"
echo ok
