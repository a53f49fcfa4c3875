// URL scheme registration on freedesktop desktops: a handler entry for x-scheme-handler/<scheme>,
// the user's default in mimeapps.list, and the desktop's MIME cache refreshed.
#include <cstdlib>
#include <sstream>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace fs = std::filesystem;

fs::path xdgDataHome() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && *x) return x;
  const char* h = std::getenv("HOME");
  return fs::path(h ? h : "") / ".local" / "share";
}

namespace {

// Desktop Entry Exec quoting: the path in double quotes with ", `, $ and \ escaped; a literal %
// is written %%.
std::string quoteExec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Sets key=value in the [Default Applications] group of a mimeapps.list text, keeping every
// other line as it was.
std::string withDefault(const std::string& text, const std::string& key, const std::string& value) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  const std::string group = "[Default Applications]";
  bool inGroup = false, done = false;
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string_view t = trim(line);
    if (startsWith(t, "[")) {
      if (inGroup && !done) {
        out.push_back(key + "=" + value);
        done = true;
      }
      inGroup = t == group;
    } else if (inGroup && !done && startsWith(t, key + "=")) {
      out.push_back(key + "=" + value);
      done = true;
      continue;
    }
    out.push_back(line);
  }
  if (!done) {
    if (!inGroup) {
      if (!out.empty() && !out.back().empty()) out.emplace_back("");
      out.push_back(group);
    }
    out.push_back(key + "=" + value);
  }
  return join(out, "\n") + "\n";
}

class XdgUrlScheme final : public UrlScheme {
 public:
  XdgUrlScheme(fs::path apps, fs::path config, std::shared_ptr<Spawn> spawn)
      : apps_(std::move(apps)), config_(std::move(config)), spawn_(std::move(spawn)) {}

  Status registerScheme(const std::string& scheme, const std::string& exePath) override {
    const std::string name = scheme + ".desktop";
    const std::string mime = "x-scheme-handler/" + scheme;
    std::error_code ec;
    fs::create_directories(apps_, ec);
    std::string entry = "[Desktop Entry]\nType=Application\nName=Tulvo\nComment=Opens " + scheme +
                        ":// links in Tulvo\nExec=" + quoteExec(exePath) +
                        " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + ";\n";
    if (auto w = atomicWriteFile(apps_ / name, entry, 0644); !w) return w;

    fs::create_directories(config_, ec);
    fs::path list = config_ / "mimeapps.list";
    std::string old = readFile(list).value_or("");
    std::string updated = withDefault(old, mime, name);
    if (updated != old) {
      if (auto w = atomicWriteFile(list, updated, 0644); !w) return w;
    }
    // The cache lets desktops that read mimeinfo.cache find the handler; optional.
    if (spawn_) (void)spawn_->run({"update-desktop-database", "-q", apps_.string()});
    return ok();
  }

 private:
  fs::path apps_, config_;
  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<UrlScheme> makeXdgUrlScheme(fs::path applicationsDir, fs::path configDir,
                                            std::shared_ptr<Spawn> spawn) {
  return std::make_shared<XdgUrlScheme>(std::move(applicationsDir), std::move(configDir),
                                        std::move(spawn));
}

}  // namespace tulvo::os
