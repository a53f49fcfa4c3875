// Text conversion and error texts shared by the Windows capabilities.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "os/win32/win32_os.hpp"

namespace tulvo::os {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string win32Error(const std::string& what, unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string msg = n ? narrow(std::wstring_view(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!msg.empty() &&
         (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ' || msg.back() == '.'))
    msg.pop_back();
  if (msg.empty()) msg = "error";
  return what + ": " + msg + " (" + std::to_string(code) + ")";
}

std::filesystem::path knownFolder(const void* folderId) {
  PWSTR p = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(*static_cast<const KNOWNFOLDERID*>(folderId), 0, nullptr, &p)))
    out = std::filesystem::path(p);
  CoTaskMemFree(p);
  return out;
}

}  // namespace tulvo::os

namespace tulvo::os {

std::string powerShellQuote(const std::string& text) {
  // PowerShell ends a single-quoted string at ' and at the typographic quotes U+2018..U+201B;
  // each is doubled, so the text stays one literal.
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = uint8_t(text[i]);
    if (c == '\'') {
      out += "''";
    } else if (c == 0xE2 && i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 &&
               uint8_t(text[i + 2]) >= 0x98 && uint8_t(text[i + 2]) <= 0x9B) {
      out.append(text, i, 3).append(text, i, 3);
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out + "'";
}

std::string win32Message(unsigned long code) {
  std::string full = win32Error("", code);  // ": <message> (<code>)"
  size_t open = full.rfind(" (");
  return full.substr(2, open == std::string::npos ? std::string::npos : open - 2);
}

std::filesystem::path startupFolder() {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, 32768);
  if (n == 0 || n >= 32768) return {};
  return std::filesystem::path(std::wstring(buf, n)) / L"Microsoft" / L"Windows" / L"Start Menu" /
         L"Programs" / L"Startup";
}

}  // namespace tulvo::os
