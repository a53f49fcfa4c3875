#!/usr/bin/env bash
# Packages a built tree (default build) as <build>/tulvo_<version>_<arch>.deb: the CMake install
# under /usr, stripped, with Depends computed from the libraries the program and its desktop
# module link, plus libcurl, which the program loads on its first web request.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "build_deb: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
root=$build/deb-root
rm -rf "$root"
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null

doc=$root/usr/share/doc/tulvo
mkdir -p "$doc"
cp packaging/linux/copyright "$doc/copyright"
date=$(date -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
printf 'tulvo (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$(sed -n 's/^Maintainer: //p' packaging/linux/control)" "$date" |
  gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps wants a source package around it; a scratch one will do.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: tulvo\n\nPackage: tulvo\nArchitecture: any\n' >"$scratch/debian/control"
objs=("$root/usr/lib/tulvo/tulvo")
[ -f "$root/usr/lib/tulvo/tulvo-desktop.so" ] && objs+=("$root/usr/lib/tulvo/tulvo-desktop.so")
shlibs=$(cd "$scratch" && dpkg-shlibdeps -O "${objs[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "build_deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -sk "$root/usr" | cut -f1)
sed "s/@VERSION@/$version/; s/@ARCH@/$arch/; s/@SIZE@/$size/; s/@DEPENDS@/$shlibs, libcurl4/" \
  packaging/linux/control >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
deb=$build/tulvo_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
