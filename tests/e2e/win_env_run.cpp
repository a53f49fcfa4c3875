// Test helper: runs a program with extra environment variables (Wine sets USERPROFILE itself,
// so the end-to-end runs hand each server its own profile through this) inside a job that ends
// the program when this helper ends. Usage: tulvo_env_run NAME=VALUE... -- PROGRAM ARGS...
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  int i = 1;
  for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    std::wstring kv = argv[i];
    size_t eq = kv.find(L'=');
    if (eq == std::wstring::npos) return 2;
    SetEnvironmentVariableW(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
  }
  if (++i >= argc) return 2;
  std::wstring line;
  for (int j = i; j < argc; ++j) {
    if (j > i) line += L' ';
    line += L'"' + std::wstring(argv[j]) + L'"';
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
  lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &lim, sizeof lim);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[i], line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &si, &pi))
    return 3;
  AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  return int(code);
}
