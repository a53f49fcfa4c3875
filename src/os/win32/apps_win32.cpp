// Installed programs on Windows: the Start-menu and Desktop shortcut folders (".lnk", ".url",
// ".exe" files; junctions not entered, bounded in depth and entries), the Start-menu app list from
// Get-StartApps, and executables in the program folders two levels deep.
#include <windows.h>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {
namespace {

fs::path envPath(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  v.resize(GetEnvironmentVariableW(name, v.data(), n));
  return fs::path(v);
}

std::string stem(const fs::path& p) { return pathUtf8(p.stem()); }
std::string ext(const fs::path& p) { return toLowerAscii(pathUtf8(p.extension())); }

class Win32AppSources final : public AppSources {
 public:
  explicit Win32AppSources(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  std::vector<AppCandidate> shortcuts() override {
    const fs::path menu = fs::path("Microsoft") / "Windows" / "Start Menu" / "Programs";
    std::vector<fs::path> roots;
    for (auto [var, sub] : {std::pair{L"APPDATA", menu}, std::pair{L"ProgramData", menu},
                            std::pair{L"USERPROFILE", fs::path("Desktop")},
                            std::pair{L"PUBLIC", fs::path("Desktop")}}) {
      fs::path base = envPath(var);
      if (!base.empty()) roots.push_back(base / sub);
    }
    std::vector<AppCandidate> out;
    for (const auto& root : roots) {
      walkShortcutFolder(*reader_, pathUtf8(root.lexically_normal()), [&](const ShortcutFile& f) {
        size_t dot = f.name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return;
        std::string x = toLowerAscii(f.name.substr(dot));
        if (x == ".lnk" || x == ".url" || x == ".exe")
          out.push_back({std::string(f.name.substr(0, dot)), f.path, f.modTime});
      });
    }
    return out;
  }

  std::vector<AppCandidate> appList() override {
    auto out = spawn_->output({"PowerShell", "-NoProfile", "-Command",
                               "Get-StartApps | ForEach-Object { $_.Name + '|' + $_.AppID }"});
    if (!out || out->exitCode != 0) return {};
    return parseStartApps(out->output);
  }

  std::vector<AppCandidate> programs() override {
    std::vector<AppCandidate> out;
    for (const wchar_t* var : {L"ProgramFiles", L"ProgramFiles(x86)", L"LOCALAPPDATA"}) {
      fs::path root = envPath(var);
      if (root.empty()) continue;
      if (std::wstring(var) == L"LOCALAPPDATA") root /= "Programs";
      walkDepth(root, 2, [&](const fs::directory_entry& e) {
        if (ext(e.path()) == ".exe") out.push_back({stem(e.path()), pathUtf8(e.path()), ""});
      });
    }
    return out;
  }

 private:
  std::shared_ptr<Spawn> spawn_;
  std::shared_ptr<DirReader> reader_ = makeWin32DirReader();
};

}  // namespace

std::shared_ptr<AppSources> makeWin32AppSources(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<Win32AppSources>(std::move(spawn));
}

}  // namespace tulvo::os
