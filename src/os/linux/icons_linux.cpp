// Application icons on Linux: the icon theme's image of a desktop entry's Icon key, scaled to
// 48 px and encoded as PNG by GdkPixbuf (PNG, SVG and XPM loaders).
#include <cstdlib>
#include <mutex>

#if __has_include(<gdk-pixbuf/gdk-pixbuf.h>)
#include <gdk-pixbuf/gdk-pixbuf.h>
#define TULVO_HAVE_PIXBUF 1
#endif

#include "core/env.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/desktop_entry.hpp"
#include "os/linux/linux_os.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {

namespace {

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

class LinuxIcons final : public Icons {
 public:
  explicit LinuxIcons(std::vector<fs::path> baseDirs) : baseDirs_(std::move(baseDirs)) {}

  std::optional<IconBitmap> extract(const std::string&, IconExtractor) override {
    return std::nullopt;
  }

  // Goes from the desktop entry to its Icon key, to a file, to PNG bytes. Each step that fails
  // gives "", so callers see one "no icon" result. Entries over 1 MiB are not parsed.
  std::string themeIconPng(const std::string& path) override {
    if (!path.ends_with(".desktop")) return "";
    auto text = readFile(path);
    if (!text || text->size() > (1 << 20)) return "";
    auto de = parseDesktopEntry(*text);
    if (!de || de->icon.empty()) return "";
    fs::path file = findThemeIconFile(de->icon, baseDirs_);
    if (file.empty()) return "";
    return renderPng48(file);
  }

 private:
  static std::string renderPng48(const fs::path& file) {
#ifdef TULVO_HAVE_PIXBUF
    // Loaders are not all safe to enter from several threads at once.
    static std::mutex mu;
    std::lock_guard lk(mu);
    GError* err = nullptr;
    // TRUE keeps the aspect ratio, so 48 is the limit for the longer side: a 200x100 image becomes
    // 48x24.
    GdkPixbuf* pb = gdk_pixbuf_new_from_file_at_scale(file.c_str(), 48, 48, TRUE, &err);
    if (!pb) {
      if (err) g_error_free(err);
      return "";
    }
    gchar* buf = nullptr;
    gsize size = 0;
    gboolean ok = gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", &err, nullptr);
    // The encoded bytes are in a buffer of their own, so the pixbuf can go before the result is
    // checked, on both paths.
    g_object_unref(pb);
    if (!ok) {
      if (err) g_error_free(err);
      return "";
    }
    // Built with the size because PNG data contains zero bytes. The buffer belongs to GLib and
    // needs g_free.
    std::string out(buf, size);
    g_free(buf);
    return out;
#else
    (void)file;
    return "";
#endif
  }

  std::vector<fs::path> baseDirs_;
};

}  // namespace

// Returns the first existing file, or an empty path. The base folder counts before the theme, the
// theme before the size and the size before the extension: a 16x16 hicolor icon in the first
// folder wins over a 48x48 one in Adwaita.
fs::path findThemeIconFile(const std::string& icon, const std::vector<fs::path>& baseDirs) {
  if (icon.empty() || icon.find('\0') != std::string::npos) return {};
  if (icon[0] == '/') return isFile(icon) ? fs::path(icon) : fs::path();
  // The name is joined to the folders below, so it must be a single path component.
  if (icon.find('/') != std::string::npos || icon == "." || icon == "..") return {};
  std::string name = icon;
  // The name may come with an extension: "app.png" becomes "app", so an app.svg is found too.
  // Other dots stay, as in "org.example.App".
  for (const char* ext : {".png", ".svg", ".xpm"})
    if (name.ends_with(ext)) name.resize(name.size() - 4);
  static const char* themes[] = {"hicolor", "Adwaita", "gnome", "breeze", "Papirus", "elementary"};
  // The target size comes first, then scalable, then larger images before smaller ones, so
  // enlarging is the last resort.
  static const char* sizes[] = {"48x48",   "scalable", "64x64", "96x96", "128x128", "256x256",
                                "512x512", "32x32",    "24x24", "22x22", "16x16"};
  static const char* exts[] = {".png", ".svg"};
  for (const auto& base : baseDirs) {
    for (const char* theme : themes)
      for (const char* size : sizes)
        for (const char* ext : exts) {
          fs::path p = base / theme / size / "apps" / (name + ext);
          if (isFile(p)) return p;
        }
  }
  // Pixmaps folders hold files directly, without theme or size levels, and are tried only after
  // the themed search failed in every base folder.
  for (const auto& base : baseDirs) {
    if (base.filename() != "pixmaps") continue;
    for (const char* ext : {".png", ".svg", ".xpm"})
      if (isFile(base / (name + ext))) return base / (name + ext);
  }
  return {};
}

std::vector<fs::path> defaultIconDirs() {
  std::vector<fs::path> d;
  std::string home = envOr("HOME", "/");
  std::string dataHome = envOr("XDG_DATA_HOME", home + "/.local/share");
  d.push_back(fs::path(dataHome) / "icons");
  d.push_back(fs::path(home) / ".icons");
  for (const auto& dir : split(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    if (!dir.empty()) d.push_back(fs::path(dir) / "icons");
  d.push_back(fs::path(dataHome) / "flatpak/exports/share/icons");
  d.emplace_back("/var/lib/flatpak/exports/share/icons");
  d.emplace_back("/var/lib/snapd/desktop/icons");
  d.emplace_back("/usr/share/pixmaps");
  return d;
}

std::shared_ptr<Icons> makeLinuxIcons(std::vector<fs::path> baseDirs) {
  return std::make_shared<LinuxIcons>(std::move(baseDirs));
}

}  // namespace tulvo::os
