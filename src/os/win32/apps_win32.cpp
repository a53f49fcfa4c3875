// Installed programs on Windows: the Start-menu and Desktop shortcut folders (".lnk", ".url",
// ".exe" files; junctions not entered, bounded in depth and entries), the Start-menu app list
// (the shell's Applications folder, store apps included: display names and AppUserModelIDs), and
// executables in the program folders two levels deep. Apps of the list start by their
// AppUserModelID.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <knownfolders.h>
// clang-format on

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/com_util.hpp"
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

constexpr GUID kAppsFolder = {
    0x1e87508d, 0x89c2, 0x42f0, {0x8a, 0x7e, 0x64, 0x5a, 0x0f, 0x50, 0xca, 0x58}};
constexpr GUID kActivationManager = {
    0x45ba127d, 0x10a8, 0x46ea, {0x8a, 0xb7, 0x56, 0xea, 0x90, 0x78, 0x94, 0x3c}};

// A child's name in the folder in the given form; empty when it has none.
std::string childName(IShellFolder* folder, PCUITEMID_CHILD child, SHGDNF form) {
  STRRET ret{};
  if (FAILED(folder->GetDisplayNameOf(child, form, &ret))) return "";
  wchar_t* text = nullptr;
  if (FAILED(StrRetToStrW(&ret, child, &text)) || !text) return "";
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// The Applications folder's entries: display name and AppUserModelID (the entry's parsing name
// in the folder), in the folder's order.
std::vector<AppCandidate> appsFolder() {
  ComScope com;
  PIDLIST_ABSOLUTE root = nullptr;
  if (FAILED(SHGetKnownFolderIDList(kAppsFolder, 0, nullptr, &root))) return {};
  ComRef<IShellFolder> folder;
  HRESULT hr = SHBindToObject(nullptr, root, nullptr, IID_IShellFolder, folder.putVoid());
  CoTaskMemFree(root);
  if (FAILED(hr) || !folder) return {};
  ComRef<IEnumIDList> items;
  hr = folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items.put());
  if (hr != S_OK || !items) return {};
  std::vector<AppCandidate> out;
  PITEMID_CHILD child = nullptr;
  while (items->Next(1, &child, nullptr) == S_OK) {
    std::string name(trim(childName(folder.get(), child, SHGDN_NORMAL)));
    std::string id(trim(childName(folder.get(), child, SHGDN_INFOLDER | SHGDN_FORPARSING)));
    CoTaskMemFree(child);
    if (!name.empty() && !id.empty()) out.push_back({name, "shell:AppsFolder\\" + id, ""});
  }
  return out;
}
std::string ext(const fs::path& p) { return toLowerAscii(pathUtf8(p.extension())); }

class Win32AppSources final : public AppSources {
 public:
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

  std::vector<AppCandidate> appList() override { return appsFolder(); }

  Status openApp(const std::string& appId) override {
    if (appId.empty()) return fail("no app id");
    std::wstring id = widen(appId);
    ComScope com;
    // A store app starts through the activation manager, which answers its process.
    ComRef<IApplicationActivationManager> activation;
    HRESULT hr = CoCreateInstance(kActivationManager, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IApplicationActivationManager, activation.putVoid());
    if (SUCCEEDED(hr)) {
      DWORD pid = 0;
      hr = activation->ActivateApplication(id.c_str(), nullptr, AO_NONE, &pid);
      if (SUCCEEDED(hr)) return ok();
    }
    // Other entries (desktop programs the folder lists) start as the folder's own item does.
    std::wstring target = L"shell:AppsFolder\\" + id;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return ok();
    return fail(win32Error("cannot start " + appId, GetLastError()));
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
  std::shared_ptr<DirReader> reader_ = makeWin32DirReader();
};

}  // namespace

std::shared_ptr<AppSources> makeWin32AppSources() { return std::make_shared<Win32AppSources>(); }

}  // namespace tulvo::os
