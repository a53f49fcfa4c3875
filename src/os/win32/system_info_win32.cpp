// System summary on Windows: GetComputerNameW, RtlGetVersion, the process's processor mask,
// GlobalMemoryStatusEx, GetDiskFreeSpaceExW, the environment block and the temporary folders.
#include <windows.h>

#include <bit>

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// An unset variable and an empty one both give an empty string. On success n leaves out the
// closing NUL; a value that does not fit returns the needed size instead, which the upper bound
// rejects.
std::wstring envW(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

class Win32SystemInfo final : public SystemInfo {
 public:
  std::string computerName() override {
    wchar_t buf[256];
    // In: the buffer's capacity. Out: the length without the NUL, which bounds the view below.
    DWORD n = 256;
    return GetComputerNameW(buf, &n) ? narrow(std::wstring_view(buf, n)) : std::string();
  }

  std::string osVersion() override {
    // RtlGetVersion reports the real version; GetVersionEx answers what the manifest allows.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is mapped into every Windows process, so its handle is looked up without loading or
    // freeing anything.
    auto fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;  // 276
    if (!fn || fn(&v) != 0) return "Windows";
    return windowsVersionName(v.dwMajorVersion, v.dwBuildNumber);
  }

  int logicalProcessors() override {
    DWORD_PTR proc = 0, sys = 0;
    // A process with threads in several processor groups gets a zero mask, hence the check on proc
    // and the count over all groups below. A mask of 0x0F gives 4.
    if (GetProcessAffinityMask(GetCurrentProcess(), &proc, &sys) && proc)
      return std::popcount(uint64_t(proc));
    return int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  }

  Result<MemoryStatus> memory() override {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;  // 64
    if (!GlobalMemoryStatusEx(&m)) return fail(win32Error("memory status", GetLastError()));
    return MemoryStatus{m.ullTotalPhys, m.ullAvailPhys, int(m.dwMemoryLoad)};
  }

  Result<DiskSpace> diskSpace(const std::string& root) override {
    ULARGE_INTEGER caller{}, total{}, totalFree{};
    if (!GetDiskFreeSpaceExW(widen(root).c_str(), &caller, &total, &totalFree))
      return fail(win32Error("disk space of " + root, GetLastError()));
    // The caller's figure comes last and can be lower than the total free space when disk quotas
    // apply.
    return DiskSpace{total.QuadPart, totalFree.QuadPart, caller.QuadPart};
  }

  std::vector<std::pair<std::string, std::string>> environment() override {
    std::vector<std::pair<std::string, std::string>> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return out;
    // Each string ends with a NUL and an empty one ends the block, so the step is the length plus
    // one.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring_view e(p);
      // "=C:=C:\dir" entries are the shell's per-drive folders, not variables.
      if (e.front() == L'=') continue;
      // Splits at the first equals sign, so "A=b=c" gives "A" and "b=c".
      size_t eq = e.find(L'=');
      if (eq == std::wstring_view::npos) continue;
      out.emplace_back(narrow(e.substr(0, eq)), narrow(e.substr(eq + 1)));
    }
    // The views point into this block; narrow() has already made the strings in out, so it can go
    // now.
    FreeEnvironmentStringsW(block);
    return out;
  }

  std::vector<TempFolder> tempFolders() override {
    // Drops trailing separators but stops at three characters, so "C:\Temp\" becomes "C:\Temp"
    // while the root "C:\" keeps its backslash.
    auto clean = [](std::wstring p) {
      while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
      return narrow(p);
    };
    std::vector<TempFolder> out;
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // A failed lookup keeps its entry with an empty path, so the list has the same three names in
    // the same order every time.
    out.push_back({"Windows Temp", n ? clean(std::wstring(buf, n)) : std::string()});
    out.push_back({"User Temp", clean(envW(L"LOCALAPPDATA") + L"\\Temp")});
    UINT w = GetWindowsDirectoryW(buf, MAX_PATH + 1);
    out.push_back({"Prefetch", clean((w ? std::wstring(buf, w) : std::wstring(L"C:\\Windows")) +
                                     L"\\Prefetch")});
    return out;
  }
};

}  // namespace

// Windows 11 still reports major version 10, so the build decides: 10 with 22631 gives "Windows 11
// (Build 22631)", 10 with 19045 "Windows 10 (Build 19045)". Other major versions get plain
// "Windows" with the build.
std::string windowsVersionName(unsigned long major, unsigned long build) {
  const char* name = major == 10 ? (build >= 22000 ? "Windows 11" : "Windows 10") : "Windows";
  return strformat("%s (Build %lu)", name, build);
}

std::shared_ptr<SystemInfo> makeWin32SystemInfo() { return std::make_shared<Win32SystemInfo>(); }

}  // namespace tulvo::os
