// Windows services from the service control manager (EnumServicesStatusExW): the search text is
// only ever compared with names, never handed to a command.
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// Finds Win32 services whose service or display name contains the search text, ignoring case. The
// search lowers its text once and the names as they come, reads the services in batches through
// one buffer, and turns matching rows into entries until the limit is reached. Errors leave the
// loop too, so the manager handle is closed in one place.
std::wstring lower(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), DWORD(s.size()));
  return s;
}

const char* statusText(DWORD state) {
  switch (state) {
    case SERVICE_RUNNING: return "Running";
    case SERVICE_STOPPED: return "Stopped";
    case SERVICE_START_PENDING: return "StartPending";
    case SERVICE_STOP_PENDING: return "StopPending";
    case SERVICE_CONTINUE_PENDING: return "ContinuePending";
    case SERVICE_PAUSE_PENDING: return "PausePending";
    case SERVICE_PAUSED: return "Paused";
  }
  return "Unknown";
}

class ScmServices final : public Services {
 public:
  Result<std::vector<ServiceEntry>> search(const std::string& text, size_t limit) override {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!scm) return fail(win32Error("service control manager", GetLastError()));
    // Empty text is found at position 0 of any name, so it lists services up to the limit.
    std::wstring q = lower(widen(text));
    std::vector<ServiceEntry> out;
    std::vector<unsigned char> buf(64 * 1024);
    DWORD needed = 0, count = 0, resume = 0;
    std::string err;
    for (;;) {
      BOOL okCall =
          EnumServicesStatusExW(scm, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                buf.data(), DWORD(buf.size()), &needed, &count, &resume, nullptr);
      DWORD e = okCall ? ERROR_SUCCESS : GetLastError();
      // ERROR_MORE_DATA still delivers a batch of usable rows, and resume tells the next call
      // where to go on.
      if (!okCall && e != ERROR_MORE_DATA) {
        err = win32Error("list services", e);
        break;
      }
      auto* rows = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buf.data());
      for (DWORD k = 0; k < count && out.size() < limit; ++k) {
        // The row's strings lie in buf, which the next call overwrites, so they are copied.
        std::wstring name = rows[k].lpServiceName ? rows[k].lpServiceName : L"";
        std::wstring display = rows[k].lpDisplayName ? rows[k].lpDisplayName : L"";
        if (lower(name).find(q) == std::wstring::npos &&
            lower(display).find(q) == std::wstring::npos)
          continue;
        out.push_back({narrow(name), narrow(display),
                       statusText(rows[k].ServiceStatusProcess.dwCurrentState)});
      }
      if (okCall || out.size() >= limit) break;
      // needed counts the bytes still to come: with 100000 left the 65536-byte buffer grows to
      // 100000, with 20000 it stays.
      if (needed > buf.size()) buf.resize(needed);
    }
    CloseServiceHandle(scm);
    // An error after some matches still returns those matches; it is reported only when none were
    // found.
    if (!err.empty() && out.empty()) return fail(err);
    return out;
  }
};

}  // namespace

std::shared_ptr<Services> makeScmServices() { return std::make_shared<ScmServices>(); }

}  // namespace tulvo::os
