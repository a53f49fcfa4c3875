#!/usr/bin/env bash
# Fails when a Windows executable imports a DLL that a clean Windows 10 does not have (a MinGW
# runtime DLL, zlib1.dll that only Wine happens to ship, a loader the installer never brings ...).
set -euo pipefail
exe=${1:?usage: check_win_imports.sh FILE.exe}
# System DLLs of every Windows 10 installation (lower case).
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
 crypt32.dll ws2_32.dll bcrypt.dll ncrypt.dll msvcrt.dll winhttp.dll windowscodecs.dll shlwapi.dll
 comctl32.dll comdlg32.dll dwmapi.dll uxtheme.dll version.dll ntdll.dll iphlpapi.dll powrprof.dll
 secur32.dll shcore.dll winmm.dll dnsapi.dll wtsapi32.dll psapi.dll userenv.dll netapi32.dll
 setupapi.dll wininet.dll urlmon.dll imm32.dll rpcrt4.dll dxgi.dll d3d11.dll dxva2.dll
 propsys.dll wlanapi.dll mpr.dll "
allowed=" $(echo $allowed) "  # one blank between names, whatever the line breaks above
bad=()
while read -r dll; do
  lc=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
  case "$lc" in api-ms-win-*) continue ;; esac
  [[ "$allowed" == *" $lc "* ]] || bad+=("$dll")
done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check_win_imports: $exe imports DLLs a clean Windows 10 lacks: ${bad[*]}" >&2
  exit 1
fi
echo "check_win_imports: $(basename "$exe") imports only system DLLs"
