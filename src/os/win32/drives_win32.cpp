// Fixed and network drives, A to Z, with their volume labels.
#include <windows.h>

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

class Win32Drives final : public Drives {
 public:
  std::vector<Drive> systemDrives() override {
    std::vector<Drive> out;
    // Room for 26 roots of four characters each ("C:\" and its terminator) plus the final empty
    // string.
    wchar_t buf[4 * 26 + 2] = {};
    DWORD n = GetLogicalDriveStringsW(DWORD(std::size(buf) - 1), buf);
    // A result as large as the buffer is the size needed, not a filled list.
    if (n == 0 || n >= std::size(buf)) return out;
    std::vector<std::wstring> roots;
    // Steps over each terminator to the next root; the empty string ends the list.
    for (const wchar_t* p = buf; *p; p += wcslen(p) + 1) roots.emplace_back(p);
    std::sort(roots.begin(), roots.end());
    for (const auto& root : roots) {
      UINT type = GetDriveTypeW(root.c_str());
      if (type != DRIVE_FIXED && type != DRIVE_REMOTE) continue;
      wchar_t label[256] = {};
      std::string text;
      // A drive without a readable label is still listed, with empty text.
      if (GetVolumeInformationW(root.c_str(), label, 256, nullptr, nullptr, nullptr, nullptr, 0))
        text = std::string(trim(narrow(label)));
      out.push_back({narrow(root), text});
    }
    return out;
  }
};

}  // namespace

std::shared_ptr<Drives> makeWin32Drives() { return std::make_shared<Win32Drives>(); }

}  // namespace tulvo::os
