// Start on login: the REG_SZ value "Tulvo" under HKCU\...\CurrentVersion\Run, the path in
// double quotes, so a path with blanks names one program rather than a guess at its prefixes.
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr wchar_t kValue[] = L"Tulvo";

class RunKeyAutostart final : public Autostart {
 public:
  explicit RunKeyAutostart(std::wstring key) : key_(std::move(key)) {}

  Status enable(const std::string& exePath) override {
    HKEY k = nullptr;
    LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k, nullptr);
    if (r != ERROR_SUCCESS) return fail(win32Error("open the Run key", DWORD(r)));
    std::wstring v = L"\"" + widen(exePath) + L"\"";
    r = RegSetValueExW(k, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       DWORD((v.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return fail(win32Error("set the Run value", DWORD(r)));
    return ok();
  }

  Status disable() override {
    HKEY k = nullptr;
    LSTATUS r =
        RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &k);
    if (r == ERROR_FILE_NOT_FOUND) return ok();
    if (r != ERROR_SUCCESS) return fail(win32Error("open the Run key", DWORD(r)));
    r = RegDeleteValueW(k, kValue);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
      return fail(win32Error("delete the Run value", DWORD(r)));
    return ok();
  }

  bool isEnabled() override {
    DWORD type = 0, size = 0;
    LSTATUS r =
        RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), kValue, RRF_RT_REG_SZ, &type, nullptr, &size);
    return r == ERROR_SUCCESS;
  }

 private:
  std::wstring key_;
};

}  // namespace

std::shared_ptr<Autostart> makeRunKeyAutostart(std::wstring keyPath) {
  return std::make_shared<RunKeyAutostart>(std::move(keyPath));
}

}  // namespace tulvo::os
