#!/usr/bin/env bash
# Cross-builds tulvo.exe and the Windows test programs into the given folder (default build-win),
# then checks the exe's imported DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-win}
jobs=${2:-$(nproc)}
sysroot=$(bash scripts/win_sysroot.sh | tail -n 1)
if [ ! -f "$out/build.ninja" ] || ! grep -q "TULVO_WIN_SYSROOT:.*=$sysroot\$" "$out/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DTULVO_WIN_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DTULVO_GTK=OFF ${TULVO_WIN_CMAKE_FLAGS:-}
fi
cmake --build "$out" -j "$jobs"
bash scripts/check_win_imports.sh "$out/tulvo.exe"
