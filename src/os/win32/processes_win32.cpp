// Processes on Windows: a Toolhelp32 snapshot, working sets through K32GetProcessMemoryInfo,
// TerminateProcess with exit code 1, waiting for the process handle to signal.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

uint64_t workingSet(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  // The limited right is enough since Windows 8.1 and is granted for more processes.
  if (!h) h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;  // 72
  uint64_t out = K32GetProcessMemoryInfo(h, &c, sizeof c) ? uint64_t(c.WorkingSetSize) : 0;
  CloseHandle(h);
  return out;
}

class Win32Processes final : public Processes {
 public:
  std::vector<ProcessEntry> list() override {
    std::vector<ProcessEntry> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;  // 568
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
      out.push_back({e.th32ProcessID, narrow(e.szExeFile), workingSet(e.th32ProcessID)});
      e.dwSize = sizeof e;
    }
    CloseHandle(snap);
    return out;
  }

  Status terminate(uint32_t pid) override {
    // SYNCHRONIZE so the handle can tell when the process has really ended: TerminateProcess
    // only starts the end.
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) return fail(strformat("cannot open process %u: ", pid) + win32Message(GetLastError()));
    BOOL done = TerminateProcess(h, 1);
    DWORD e = GetLastError();
    DWORD wait = done ? WaitForSingleObject(h, 4000) : WAIT_FAILED;
    CloseHandle(h);
    if (!done) return fail(strformat("cannot terminate process %u: ", pid) + win32Message(e));
    if (wait != WAIT_OBJECT_0)
      return fail(strformat("cannot end process %u: still running after TerminateProcess", pid));
    return ok();
  }

  uint32_t selfPid() override { return GetCurrentProcessId(); }

  // Windows itself refuses to delete a file another process holds open without sharing deletion.
  std::function<bool(const std::string&)> openFileTest() override {
    return [](const std::string&) { return false; };
  }
};

}  // namespace

std::shared_ptr<Processes> makeWin32Processes() { return std::make_shared<Win32Processes>(); }

}  // namespace tulvo::os
