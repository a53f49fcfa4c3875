// Stands in for PowerShell as Wine's own does (it does nothing and exits 0), and appends the
// arguments it was given, as the C runtime splits them, to TULVO_FAKE_POWERSHELL_LOG: one line
// per run, arguments separated by a unit separator (0x1F).
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>

int wmain() {
  wchar_t log[MAX_PATH];
  if (!GetEnvironmentVariableW(L"TULVO_FAKE_POWERSHELL_LOG", log, MAX_PATH)) return 0;
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (FILE* f = _wfopen(log, L"a, ccs=UTF-8")) {
    for (int i = 1; i < n; ++i) {
      if (i > 1) fputwc(L'\x1f', f);
      fputws(argv[i], f);
    }
    fputwc(L'\n', f);
    fclose(f);
  }
  LocalFree(argv);
  return 0;
}
