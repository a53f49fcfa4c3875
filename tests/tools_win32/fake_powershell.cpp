// Stands in for PowerShell as Wine's own does (it does nothing and exits 0), and appends the
// arguments it was given, as the C runtime splits them, to TULVO_FAKE_POWERSHELL_LOG in UTF-8:
// one line per run, arguments separated by a unit separator (0x1F). Built also as explorer.exe
// and cmd.exe: with TULVO_FAKE_RAW_LOG set, each run appends its own file name and the command
// line exactly as it arrived (the form Explorer and cmd parse themselves) to that file.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

void append(const wchar_t* file, const std::wstring& line) {
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  if (FILE* f = _wfopen(file, L"ab")) {
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
  }
}

}  // namespace

int wmain() {
  wchar_t log[MAX_PATH];
  if (GetEnvironmentVariableW(L"TULVO_FAKE_RAW_LOG", log, MAX_PATH)) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name(self, n);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    append(log, name + L'\x1f' + GetCommandLineW() + L'\n');
  }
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
  append(log, line);
  return 0;
}
