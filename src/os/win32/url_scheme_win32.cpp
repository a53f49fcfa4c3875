// The "tulvo://" scheme for the current user: HKCU\Software\Classes\<scheme> with its
// "URL Protocol" value and shell\open\command = "<exe>" "%1".
#include <windows.h>

#include <cwctype>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

Status setDefault(const std::wstring& key, const std::wstring* name, const std::wstring& value) {
  HKEY k = nullptr;
  LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &k, nullptr);
  if (r != ERROR_SUCCESS) return fail(win32Error("create " + narrow(key), DWORD(r)));
  r = RegSetValueExW(k, name ? name->c_str() : nullptr, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return fail(win32Error("set a value of " + narrow(key), DWORD(r)));
  return ok();
}

class Win32UrlScheme final : public UrlScheme {
 public:
  explicit Win32UrlScheme(std::wstring classes) : classes_(std::move(classes)) {}

  Status registerScheme(const std::string& scheme, const std::string& exePath) override {
    std::wstring s = widen(scheme);
    if (s.empty()) return fail("empty scheme");
    std::wstring title = s;
    title[0] = wchar_t(std::towupper(title[0]));
    std::wstring key = classes_ + L"\\" + s;
    static const std::wstring kProtocol = L"URL Protocol";
    if (auto st = setDefault(key, nullptr, L"URL:" + title + L" Protocol"); !st) return st;
    if (auto st = setDefault(key, &kProtocol, L""); !st) return st;
    return setDefault(key + L"\\shell\\open\\command", nullptr,
                      L"\"" + widen(exePath) + L"\" \"%1\"");
  }

 private:
  std::wstring classes_;
};

}  // namespace

std::shared_ptr<UrlScheme> makeWin32UrlScheme(std::wstring classesKey) {
  return std::make_shared<Win32UrlScheme>(std::move(classesKey));
}

}  // namespace tulvo::os
