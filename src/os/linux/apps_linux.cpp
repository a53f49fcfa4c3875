// Installed programs on a Linux desktop: XDG application entries (user and system data dirs,
// flatpak and snap exports), the Desktop folder, and executables in /opt two levels deep.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "core/env.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/desktop_entry.hpp"
#include "os/linux/linux_os.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {

namespace {

bool onPath(const std::string& prog) {
  if (prog.empty()) return false;
  if (prog.find('/') != std::string::npos) return access(prog.c_str(), X_OK) == 0;
  for (const auto& dir : split(envOr("PATH", "/usr/bin:/bin"), ':')) {
    if (dir.empty()) continue;
    if (access((fs::path(dir) / prog).c_str(), X_OK) == 0) return true;
  }
  return false;
}

class LinuxAppSources final : public AppSources {
 public:
  explicit LinuxAppSources(LinuxAppDirs dirs) : dirs_(std::move(dirs)) {}

  std::vector<AppCandidate> shortcuts() override {
    std::vector<AppCandidate> out;
    std::set<std::string> ids;  // an entry id seen in an earlier folder shadows later ones
    for (const auto& root : dirs_.applicationDirs) {
      walkShortcutFolder(*reader_, root.string(), [&](const ShortcutFile& f) {
        if (!f.name.ends_with(".desktop")) return;
        if (!ids.insert(replaceAll(std::string(f.relative), "/", "-")).second) return;
        addEntry(f, out);
      });
    }
    for (const auto& desk : dirs_.desktopDirs) {
      walkShortcutFolder(*reader_, desk.string(), [&](const ShortcutFile& f) {
        if (f.name.ends_with(".desktop")) addEntry(f, out);
      });
    }
    return out;
  }

  std::vector<AppCandidate> appList() override { return {}; }
  Status openApp(const std::string&) override { return fail("no app list on this system"); }

  std::vector<AppCandidate> programs() override {
    std::vector<AppCandidate> out;
    for (const auto& root : dirs_.programDirs) {
      walkDepth(root, 2, [&](const fs::directory_entry& e) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.') return;
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) return;  // libraries
        struct stat st{};
        if (stat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111))
          return;
        out.push_back({name, e.path().string(), ""});
      });
    }
    return out;
  }

 private:
  static void addEntry(const ShortcutFile& f, std::vector<AppCandidate>& out) {
    auto text = readFile(f.path);
    if (!text || text->size() > (1 << 20)) return;
    auto de = parseDesktopEntry(*text);
    if (!de || de->name.empty() || de->noDisplay || de->hidden) return;
    if (de->type != "Application") return;
    if (de->exec.empty()) return;
    if (!de->tryExec.empty() && !onPath(de->tryExec)) return;
    out.push_back({de->name, f.path, f.modTime});
  }

  LinuxAppDirs dirs_;
  std::shared_ptr<DirReader> reader_ = makeLinuxDirReader();
};

// XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/Schreibtisch"), else ~/Desktop.
fs::path desktopDir(const std::string& home, const std::string& configHome) {
  auto text = readFile(fs::path(configHome) / "user-dirs.dirs");
  if (text) {
    for (const auto& raw : split(*text, '\n')) {
      std::string_view line = trim(raw);
      if (!line.starts_with("XDG_DESKTOP_DIR=")) continue;
      std::string v(trim(line.substr(16)));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      v = replaceAll(v, "$HOME", home);
      if (!v.empty() && v[0] == '/') return v;
    }
  }
  return fs::path(home) / "Desktop";
}

}  // namespace

LinuxAppDirs defaultLinuxAppDirs() {
  LinuxAppDirs d;
  std::string home = envOr("HOME", "/");
  std::string dataHome = envOr("XDG_DATA_HOME", home + "/.local/share");
  d.applicationDirs.push_back(fs::path(dataHome) / "applications");
  for (const auto& dir : split(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    if (!dir.empty()) d.applicationDirs.push_back(fs::path(dir) / "applications");
  d.applicationDirs.push_back(fs::path(dataHome) / "flatpak/exports/share/applications");
  d.applicationDirs.emplace_back("/var/lib/flatpak/exports/share/applications");
  d.applicationDirs.emplace_back("/var/lib/snapd/desktop/applications");
  d.desktopDirs.push_back(desktopDir(home, envOr("XDG_CONFIG_HOME", home + "/.config")));
  d.programDirs.emplace_back("/opt");
  return d;
}

std::shared_ptr<AppSources> makeLinuxAppSources(LinuxAppDirs dirs) {
  return std::make_shared<LinuxAppSources>(std::move(dirs));
}

}  // namespace tulvo::os
