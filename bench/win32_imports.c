/* Linked beside bench/win32_window.c for the second peer: the same minimal window, importing the
 * system DLLs tulvo.exe imports, so the figure shows what loading those costs on its own. */
/* Windows headers must come in this order. */
/* clang-format off */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
/* clang-format on */
#include <bcrypt.h>
#include <commdlg.h>
#include <dwmapi.h>
#include <iphlpapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <windns.h>
#include <winhttp.h>
#include <wlanapi.h>

BOOL WINAPI GetVCPFeatureAndVCPFeatureReply(HANDLE, BYTE, void*, DWORD*, DWORD*);

volatile void* keep[16];

/* Never called: the references alone make the linker import each DLL. */
void win32_imports_touch(void) {
  keep[0] = (void*)CoInitializeEx;
  keep[1] = (void*)SysAllocString;
  keep[2] = (void*)SHGetFolderPathW;
  keep[3] = (void*)WinHttpOpen;
  keep[4] = (void*)GetAdaptersAddresses;
  keep[5] = (void*)WlanOpenHandle;
  keep[6] = (void*)DwmSetWindowAttribute;
  keep[7] = (void*)GetSaveFileNameW;
  keep[8] = (void*)PathFileExistsW;
  keep[9] = (void*)DnsQuery_W;
  keep[10] = (void*)CertOpenStore;
  keep[11] = (void*)BCryptGenRandom;
  keep[12] = (void*)WSAStartup;
  keep[13] = (void*)RegOpenKeyExW;
  keep[14] = (void*)GetVCPFeatureAndVCPFeatureReply;
}
