// Programs started with the session on Linux: XDG autostart entries. The user's folder overrides
// the system's entry of the same file name; switching one off writes the user's copy with
// Hidden=true, as desktop settings tools do.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/desktop_entry.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

namespace fs = std::filesystem;

bool gnomeDisabled(std::string_view text) {
  for (auto& line : split(text, '\n'))
    if (trim(line) == "X-GNOME-Autostart-enabled=false") return true;
  return false;
}

// The entry text with its [Desktop Entry] group switched on or off.
std::string withEnabled(const std::string& text, bool enable) {
  std::vector<std::string> lines = split(text, '\n');
  std::vector<std::string> out;
  bool inMain = false, wrote = false;
  for (auto& raw : lines) {
    std::string_view t = trim(raw);
    if (t.starts_with("[")) {
      inMain = t == "[Desktop Entry]";
      out.push_back(raw);
      if (inMain && !enable && !wrote) {
        out.emplace_back("Hidden=true");
        wrote = true;
      }
      continue;
    }
    if (inMain && (t.starts_with("Hidden=") || t.starts_with("Hidden ") ||
                   t.starts_with("X-GNOME-Autostart-enabled")))
      continue;
    out.push_back(raw);
  }
  return join(out, "\n");
}

class XdgStartupPrograms final : public StartupPrograms {
 public:
  XdgStartupPrograms(fs::path userDir, std::vector<fs::path> systemDirs)
      : userDir_(std::move(userDir)), systemDirs_(std::move(systemDirs)) {}

  std::vector<StartupProgram> list() override {
    std::vector<StartupProgram> out;
    std::vector<std::string> seen;
    std::vector<fs::path> dirs{userDir_};
    dirs.insert(dirs.end(), systemDirs_.begin(), systemDirs_.end());
    for (const auto& dir : dirs) {
      std::error_code ec;
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".desktop") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        std::string id = f.filename().string();
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        std::string text = readFileOrEmpty(f);
        auto entry = parseDesktopEntry(text);
        if (!entry) continue;
        StartupProgram p;
        p.kind = StartupProgram::kEntry;
        p.id = id;
        p.name = entry->name.empty() ? f.stem().string() : entry->name;
        p.command = entry->exec;
        p.path = f.string();
        p.enabled = !entry->hidden && !gnomeDisabled(text);
        out.push_back(std::move(p));
      }
    }
    return out;
  }

  Status toggle(const std::string& id) override {
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == ".." ||
        !id.ends_with(".desktop"))
      return fail("startup_toggle: not an autostart entry: " + id);
    for (const auto& p : list()) {
      if (p.id != id) continue;
      std::string text = readFileOrEmpty(p.path);
      std::error_code ec;
      fs::create_directories(userDir_, ec);
      return atomicWriteFile(userDir_ / id, withEnabled(text, !p.enabled));
    }
    return fail("startup_toggle: no autostart entry " + id);
  }

 private:
  fs::path userDir_;
  std::vector<fs::path> systemDirs_;
};

}  // namespace

std::shared_ptr<StartupPrograms> makeXdgStartupPrograms(fs::path userDir,
                                                        std::vector<fs::path> systemDirs) {
  return std::make_shared<XdgStartupPrograms>(std::move(userDir), std::move(systemDirs));
}

std::vector<fs::path> xdgSystemAutostartDirs() {
  const char* v = std::getenv("XDG_CONFIG_DIRS");
  std::string dirs = v && *v ? v : "/etc/xdg";
  std::vector<fs::path> out;
  for (auto& d : split(dirs, ':'))
    if (!d.empty()) out.push_back(fs::path(d) / "autostart");
  return out;
}

}  // namespace tulvo::os
