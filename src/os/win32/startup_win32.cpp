// Programs that start with the session on Windows: the values of the current user's Run key and
// the files of the Startup folder. A Run value is switched off and on the way the system's own
// startup list does it, through its StartupApproved record (first byte 2 on, 3 off), so the
// command itself is never lost.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class Win32StartupPrograms final : public StartupPrograms {
 public:
  Win32StartupPrograms(std::wstring runKey, std::wstring approvedKey, fs::path folder)
      : runKey_(std::move(runKey)),
        approvedKey_(std::move(approvedKey)),
        folder_(std::move(folder)) {}

  std::vector<StartupProgram> list() override {
    std::vector<StartupProgram> out;
    for (const auto& [name, command] : runValues()) {
      StartupProgram p;
      p.kind = StartupProgram::kEntry;
      p.id = p.name = narrow(name);
      p.command = narrow(command);
      p.enabled = approvedOn(name);
      out.push_back(std::move(p));
    }
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
      files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      StartupProgram p;
      p.kind = StartupProgram::kFolderFile;
      p.id = p.name = narrow(f.filename().wstring());
      p.path = narrow(f.wstring());
      out.push_back(std::move(p));
    }
    return out;
  }

  Status toggle(const std::string& id) override {
    std::wstring name = widen(id);
    auto values = runValues();
    if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.first == name; }))
      return fail("no startup entry named " + id);
    HKEY k = nullptr;
    LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, approvedKey_.c_str(), 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k, nullptr);
    if (r != ERROR_SUCCESS) return fail(win32Error("open the StartupApproved key", DWORD(r)));
    // 4 bytes of state, then when it changed (a FILETIME; zero when switched on).
    BYTE data[12] = {0};
    if (approvedOn(name)) {
      data[0] = 3;
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      memcpy(data + 4, &now, sizeof now);
    } else {
      data[0] = 2;
    }
    r = RegSetValueExW(k, name.c_str(), 0, REG_BINARY, data, sizeof data);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return fail(win32Error("set the StartupApproved value", DWORD(r)));
    return ok();
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> runValues() {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey_.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
      return out;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD nameLen = 16384, type = 0, size = 0;
      LSTATUS r = RegEnumValueW(k, i, name, &nameLen, nullptr, &type, nullptr, &size);
      if (r == ERROR_NO_MORE_ITEMS) break;
      if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
      std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = DWORD(data.size() * sizeof(wchar_t));
      if (RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
          ERROR_SUCCESS)
        continue;
      data.resize(got / sizeof(wchar_t));
      while (!data.empty() && data.back() == L'\0') data.pop_back();
      out.emplace_back(std::wstring(name, nameLen), std::move(data));
    }
    RegCloseKey(k);
    return out;
  }

  // On unless the StartupApproved record says off (an odd first byte).
  bool approvedOn(const std::wstring& name) {
    BYTE data[64];
    DWORD size = sizeof data, type = 0;
    LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, approvedKey_.c_str(), name.c_str(),
                             RRF_RT_REG_BINARY, &type, data, &size);
    return r != ERROR_SUCCESS || size == 0 || (data[0] & 1) == 0;
  }

  std::wstring runKey_, approvedKey_;
  fs::path folder_;
};

}  // namespace

std::shared_ptr<StartupPrograms> makeWin32StartupPrograms(std::wstring runKey,
                                                          std::wstring approvedKey,
                                                          std::filesystem::path folder) {
  return std::make_shared<Win32StartupPrograms>(std::move(runKey), std::move(approvedKey),
                                                std::move(folder));
}

}  // namespace tulvo::os
