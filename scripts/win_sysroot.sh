#!/usr/bin/env bash
# Builds the Windows (mingw-w64, static) dependency sysroot from Debian source packages, once.
# The result is cached outside the clone, keyed by this script, the toolchain and the package
# versions; a second run only prints the path. Prints the sysroot folder on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
TRIPLE=x86_64-w64-mingw32
CC=$TRIPLE-gcc-posix
CXX=$TRIPLE-g++-posix
SRC_PKGS=(re2 simdjson libzip icu cpp-httplib)
JOBS=${JOBS:-6}

cache=${TULVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tulvo}
tool=$($CXX -dumpfullversion 2>/dev/null || echo none)
hostpkgs=$(dpkg-query -W -f='${Package}=${Version} ' libz-mingw-w64-dev googletest nlohmann-json3-dev \
  icu-devtools 2>/dev/null || true)
key=$( (cat "$0" "$here/win/icu.cmake"; echo "$tool $hostpkgs") | sha256sum | cut -c1-16)
root=$cache/win-sysroot-$key
if [ -f "$root/.done" ]; then echo "$root"; exit 0; fi

log() { echo "win-sysroot: $*" >&2; }
log "building into $root"
work=$(mktemp -d "${TMPDIR:-/tmp}/tulvo-winsrc.XXXXXX")
[ -n "${TULVO_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
rm -rf "$root"
mkdir -p "$root/include" "$root/lib"

# Source packages need deb-src entries; add the machine's own mirror as a source list once.
if ! apt-get source --print-uris -qq re2 >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  list=/etc/apt/sources.list.d/tulvo-deb-src.sources
  log "adding deb-src entries ($list)"
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$list" ] && continue
      sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/p; /^\(URIs\|Suites\|Components\|Signed-By\):/p; /^$/p' "$f"
      echo
    done | $SUDO tee "$list" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/tulvo-deb-src.list >/dev/null || true
  fi
  $SUDO apt-get update -q >&2
fi

cd "$work"
log "fetching ${SRC_PKGS[*]}"
apt-get source -qq "${SRC_PKGS[@]}" >&2
for p in "${SRC_PKGS[@]}"; do
  apt-cache showsrc "$p" | sed -n '0,/^Version: /s/^Version: \(.*\)/'"$p"'=\1/p'
done > "$root/VERSIONS"
echo "toolchain=$tool $hostpkgs" >> "$root/VERSIONS"

cat > "$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLE $root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmk() {  # cmk SRC BUILD [flags...]: a static Release build installed into the sysroot
  local src=$1 b=$2; shift 2
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="-D_WIN32_WINNT=0x0A00" -DCMAKE_CXX_FLAGS="-D_WIN32_WINNT=0x0A00" "$@" \
    >"$b.log" 2>&1 && cmake --build "$b" -j "$JOBS" >>"$b.log" 2>&1 &&
    cmake --install "$b" >>"$b.log" 2>&1 || { tail -40 "$b.log" >&2; return 1; }
}

# zlib: the static archive only (the import library would need a zlib1.dll Windows lacks).
cp /usr/$TRIPLE/lib/libz.a "$root/lib/libz.a"
cp /usr/$TRIPLE/include/zlib.h /usr/$TRIPLE/include/zconf.h "$root/include/"

log "nlohmann-json, cpp-httplib (headers)"
cp -r /usr/include/nlohmann "$root/include/"
cp cpp-httplib-*/httplib.h "$root/include/httplib.h"

log "googletest"
cmk /usr/src/googletest b-gtest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

log "re2 (Unicode tables regenerated from unicode-data)"
(cd re2-*/ && python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc &&
  python3 re2/make_unicode_groups.py > re2/unicode_groups.cc &&
  perl re2/make_perl_groups.pl > re2/perl_groups.cc)
cmk re2-*/ b-re2 -DRE2_BUILD_TESTING=OFF

log "simdjson"
cmk simdjson-*/ b-simdjson -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_BUILD_STATIC_LIB=ON \
  -DSIMDJSON_ENABLE_THREADS=ON

log "libzip"
cmk libzip-*/ b-libzip -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF -DZLIB_LIBRARY="$root/lib/libz.a" -DZLIB_INCLUDE_DIR="$root/include"

log "icu (common and i18n, with a data package of only what Tulvo reads)"
icu=$(ls -d "$work"/icu-*/source)
cp "$here/win/icu.cmake" "$icu/CMakeLists.txt"
# Character properties and case mapping are compiled into the code; the data keeps the
# resource index, the root locale and the time zone tables.
icupkg -l "$icu/data/in/icudt72l.dat" > all.txt
grep -xE 'res_index\.res|pool\.res|root\.res|en\.res|zoneinfo64\.res|timezoneTypes\.res|metaZones\.res|windowsZones\.res|supplementalData\.res|likelySubtags\.res|ulayout\.icu|uprops\.icu|ucase\.icu|pnames\.icu' all.txt > keep.txt
grep -vxFf keep.txt all.txt > drop.txt
icupkg -r drop.txt "$icu/data/in/icudt72l.dat" icudt72l.dat >/dev/null
cmk "$icu" b-icu -DICU_DATA_FILE="$work/icudt72l.dat"

touch "$root/.done"
log "done"
echo "$root"
