// Stands in for PowerShell as Wine's own does (it does nothing and exits 0), and appends the
// arguments it was given, as the C runtime splits them, to TULVO_FAKE_POWERSHELL_LOG in UTF-8:
// one line per run, arguments separated by a unit separator (0x1F).
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

int wmain() {
  wchar_t log[MAX_PATH];
  if (!GetEnvironmentVariableW(L"TULVO_FAKE_POWERSHELL_LOG", log, MAX_PATH)) return 0;
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::wstring line;
  for (int i = 1; i < n; ++i) {
    if (i > 1) line += L'\x1f';
    line += argv[i];
  }
  line += L'\n';
  LocalFree(argv);
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  if (FILE* f = _wfopen(log, L"ab")) {
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
  }
  return 0;
}
