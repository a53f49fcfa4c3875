#!/usr/bin/env bash
# Installs everything Tulvo needs to build, run and test on Debian 12. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
# Several clones on one machine share apt, npm's cache and the Windows sysroot: one setup at a time.
lockdir=${XDG_CACHE_HOME:-$HOME/.cache}/tulvo
mkdir -p "$lockdir"
exec 9>"$lockdir/setup.lock"
flock 9

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libre2-dev libicu-dev libcurl4-openssl-dev libssl-dev libzip-dev
  libcpp-httplib-dev libsimdjson-dev libpng-dev libjpeg62-turbo-dev libstb-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libwnck-3-dev libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libsecret-1-dev
  xvfb xauth xdotool xclip x11-utils dbus-x11 dbus-daemon imagemagick python3 iproute2
  chromium fonts-dejavu-core fonts-noto-color-emoji fonts-wqy-microhei
  clang-19 libclang-rt-19-dev clang-format-19 clang-tidy-19 llvm-19
  fzf plocate fd-find zip unzip
  unicode-data tzdata
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  googletest icu-devtools dpkg-dev perl wine wine64 ccache
  wixl msitools lintian desktop-file-utils appstream
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f frontend/package.json ]; then
  if [ ! -d frontend/node_modules ] || [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
    echo "setup: installing page packages"
    (cd frontend && npm ci --no-audit --no-fund)
  fi
fi
if [ ! -d scripts/gen/node_modules ] || [ scripts/gen/package-lock.json -nt scripts/gen/node_modules/.package-lock.json ]; then
  echo "setup: installing generator packages"
  (cd scripts/gen && npm ci --no-audit --no-fund)
fi
# The Windows build's libraries, built once from Debian source packages and cached.
bash scripts/win_sysroot.sh >/dev/null
echo "setup: done"
