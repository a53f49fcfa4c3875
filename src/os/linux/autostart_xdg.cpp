// Start on login through an XDG autostart entry named Tulvo.
#include <cstdlib>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace fs = std::filesystem;

fs::path xdgConfigHome() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return x;
  const char* h = std::getenv("HOME");
  return fs::path(h ? h : "") / ".config";
}

namespace {

// Desktop Entry Exec quoting: the path in double quotes with ", `, $ and \ escaped.
std::string quoteExec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class XdgAutostart final : public Autostart {
 public:
  explicit XdgAutostart(fs::path dir) : file_(dir / "Tulvo.desktop") {}
  Status enable(const std::string& exePath) override {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=Tulvo\nComment=Keyboard launcher\nExec=" +
        quoteExec(exePath) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return atomicWriteFile(file_, entry, 0644);
  }
  Status disable() override {
    std::error_code ec;
    fs::remove(file_, ec);
    if (ec) return fail("autostart: " + ec.message());
    return ok();
  }
  bool isEnabled() override {
    std::error_code ec;
    return fs::exists(file_, ec);
  }

 private:
  fs::path file_;
};

}  // namespace

std::shared_ptr<Autostart> makeXdgAutostart(fs::path dir) {
  return std::make_shared<XdgAutostart>(std::move(dir));
}

}  // namespace tulvo::os
