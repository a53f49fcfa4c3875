#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "core/clock.hpp"
#include "core/logger.hpp"
#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {

namespace {
void write(const fs::path& p, const std::string& body,
           fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << body;
  fs::permissions(p, perms);
}
std::string entry(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
}
std::vector<std::string> names(const std::vector<AppCandidate>& c) {
  std::vector<std::string> out;
  for (const auto& a : c) out.push_back(a.name);
  return out;
}
}  // namespace

TEST(LinuxApps, DesktopEntriesDesktopFolderAndOpt) {
  test::TempHome home;
  fs::path user = home.home() / "user/applications", sys = home.home() / "sys/applications";
  write(user / "editor.desktop", entry("My Editor"));
  write(sys / "editor.desktop",
        entry("System Editor"));  // shadowed by the user's entry of the same id
  write(sys / "kde/konsole.desktop", entry("Konsole"));
  write(sys / "hidden.desktop", entry("Ghost", "Hidden=true\n"));
  write(sys / "nodisplay.desktop", entry("Helper Thing", "NoDisplay=true\n"));
  write(sys / "garbage.desktop", std::string("\x00\xff\xfe no group here", 17));
  write(sys / "noname.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
  write(sys / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n");
  write(sys / "tryexec.desktop", entry("Missing Tool", "TryExec=/nonexistent/tool\n"));
  write(sys / "readme.txt", "not an entry");
  write(sys / "locked/secret.desktop", entry("Locked Away"));
  fs::permissions(sys / "locked", fs::perms::none);  // unreadable (unless running as root)
  write(home.home() / "Desktop/launcher.desktop", entry("Desk App"));
  fs::path opt = home.home() / "opt";
  auto exe = fs::perms::owner_all;
  write(opt / "steam/steam", "#!", exe);
  write(opt / "steam/libcef.so", "x", exe);
  write(opt / "steam/data.bin", "x");
  write(opt / "vendor/product/bin/deep", "#!", exe);
  write(opt / "toplevel", "#!", exe);

  LinuxAppDirs dirs{{user, sys, home.home() / "absent"}, {home.home() / "Desktop"}, {opt}};
  auto src = makeLinuxAppSources(dirs);
  auto sc = src->shortcuts();
  std::vector<std::string> want{"My Editor", "Konsole", "Desk App"};
  if (geteuid() == 0) want.insert(want.begin() + 2, "Locked Away");
  EXPECT_EQ(names(sc), want);
  fs::permissions(sys / "locked", fs::perms::owner_all);
  EXPECT_EQ(sc[0].path, (user / "editor.desktop").string());
  EXPECT_FALSE(sc[0].modTime.empty());
  EXPECT_TRUE(src->appList().empty());
  EXPECT_EQ(names(src->programs()), (std::vector<std::string>{"steam", "toplevel"}));
}

TEST(LinuxApps, ThemeIconLookup) {
  test::TempHome home;
  fs::path icons = home.home() / "icons", pix = home.home() / "pixmaps";
  write(icons / "hicolor/256x256/apps/tool.png", "big");
  write(icons / "hicolor/48x48/apps/tool.png", "48");
  write(icons / "hicolor/scalable/apps/vec.svg", "<svg/>");
  write(pix / "old.xpm", "xpm");
  std::vector<fs::path> dirs{icons, pix};
  EXPECT_EQ(findThemeIconFile("tool", dirs), icons / "hicolor/48x48/apps/tool.png");
  EXPECT_EQ(findThemeIconFile("tool.png", dirs), icons / "hicolor/48x48/apps/tool.png");
  EXPECT_EQ(findThemeIconFile("vec", dirs), icons / "hicolor/scalable/apps/vec.svg");
  EXPECT_EQ(findThemeIconFile("old", dirs), pix / "old.xpm");
  EXPECT_EQ(findThemeIconFile((pix / "old.xpm").string(), dirs), pix / "old.xpm");
  EXPECT_TRUE(findThemeIconFile("../../etc/passwd", dirs).empty());
  EXPECT_TRUE(findThemeIconFile("nothing", dirs).empty());
}

TEST(LinuxApps, RendersATheme48PxPng) {
  test::TempHome home;
  fs::path icons = home.home() / "icons";
  write(icons / "hicolor/scalable/apps/dot.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><circle cx='8' cy='8' "
        "r='8' fill='red'/></svg>");
  write(home.home() / "dot.desktop", entry("Dot", "Icon=dot\n"));
  auto ic = makeLinuxIcons({icons});
  std::string png = ic->themeIconPng((home.home() / "dot.desktop").string());
  if (png.empty()) GTEST_SKIP() << "no SVG loader on this machine";
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 48u);  // IHDR width
  EXPECT_EQ(be32(20), 48u);
  EXPECT_EQ(ic->themeIconPng((home.home() / "missing.desktop").string()), "");
}

}  // namespace tulvo::os

namespace tulvo::os {

// Entries written the way installed packages write them: comments, localised keys, field codes,
// action groups after the main one, a TryExec that resolves on PATH, CRLF line ends.
TEST(LinuxApps, ReadsEntriesAsPackagesInstallThem) {
  test::TempHome home;
  fs::path dir = home.home() / "share/applications";
  write(
      dir / "org.gnome.TextEditor.desktop",
      "# Installed by a package\n[Desktop Entry]\nName=Text Editor\nName[de]=Texteditor\n"
      "Comment=Edit text files\nExec=gnome-text-editor %U\nTryExec=sh\nIcon=org.gnome.TextEditor\n"
      "Terminal=false\nType=Application\nCategories=GNOME;GTK;Utility;TextEditor;\n"
      "MimeType=text/plain;\n\n[Desktop Action new-window]\nName=New "
      "Window\nExec=gnome-text-editor --new-window\n");
  write(dir / "htop.desktop",
        "[Desktop Entry]\r\nType=Application\r\nName=Htop\r\nExec=htop\r\nTerminal=true\r\n");
  write(dir / "debian-uxterm.desktop",
        "[Desktop Entry]\nName=UXTerm\nExec=uxterm\nType=Application\nNoDisplay=true\n");
  write(dir / "mimeinfo.cache", "[MIME Cache]\ntext/plain=org.gnome.TextEditor.desktop;\n");
  auto found = makeLinuxAppSources(LinuxAppDirs{{dir}, {}, {}})->shortcuts();
  std::vector<std::string> paths;
  for (const auto& c : found) paths.push_back(c.path);
  EXPECT_EQ(names(found), (std::vector<std::string>{"Htop", "Text Editor"}));
  EXPECT_EQ(paths, (std::vector<std::string>{(dir / "htop.desktop").string(),
                                             (dir / "org.gnome.TextEditor.desktop").string()}));
}

}  // namespace tulvo::os

namespace tulvo::os {

// What the shortcut walk leaves alone: links to folders (a loop back to the root here), the
// folders no walk enters, folders below its depth and entries past its count; each bound that
// cut the walk is logged.
TEST(ShortcutWalk, BoundedByLinksSkippedFoldersDepthAndEntries) {
  test::TempHome home;
  auto clock = std::make_shared<SystemClock>();
  initLogger(home.dataDir(), *clock);
  fs::path desk = home.home() / "Desktop";
  write(desk / "App.desktop", "x");
  write(desk / "node_modules/Hidden.desktop", "x");
  write(desk / ".git/Git.desktop", "x");
  fs::create_directory_symlink(desk, desk / "loop");
  fs::create_symlink(desk / "App.desktop", desk / "Linked.desktop");
  fs::path deep = desk;
  for (int i = 1; i <= 11; ++i) {
    deep /= "d" + std::to_string(i);
    write(deep / ("level" + std::to_string(i) + ".desktop"), "x");
  }
  auto reader = makeLinuxDirReader();
  auto walk = [&](const fs::path& root, ShortcutWalk bounds = {}) {
    std::vector<std::string> seen;
    walkShortcutFolder(
        *reader, root.string(),
        [&](const ShortcutFile& f) {
          EXPECT_EQ(f.path, (root / f.relative).string());
          EXPECT_FALSE(f.modTime.empty());
          seen.push_back(std::string(f.name));
        },
        bounds);
    return seen;
  };
  std::vector<std::string> want{"App.desktop", "Linked.desktop"};
  for (int i = 1; i <= 10; ++i) want.push_back("level" + std::to_string(i) + ".desktop");
  std::sort(want.begin() + 2, want.end());  // "level10" is listed in d9, after "d10"'s walk...
  auto seen = walk(desk);
  std::sort(seen.begin() + 2, seen.end());  // ...so compare the deep ones as a set
  EXPECT_EQ(seen, want) << "level11 lies 11 folders down";

  ShortcutWalk few;
  few.maxEntries = 3;
  EXPECT_EQ(walk(desk, few), (std::vector<std::string>{"App.desktop", "Linked.desktop"}));

  fs::create_directory_symlink(desk, home.home() / "DeskLink");
  EXPECT_EQ(walk(home.home() / "DeskLink").size(), want.size())
      << "a root that is a link is read where it points";
  EXPECT_TRUE(walk(home.home() / "absent").empty());

  closeLogger();
  std::ifstream in(home.dataDir() / "tulvo.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("apps: walk of " + desk.string() + " stopped at 3 entries"), std::string::npos)
      << log;
  EXPECT_NE(log.find("apps: folders of " + desk.string() + " deeper than 10 levels not walked"),
            std::string::npos)
      << log;
}

TEST(ShortcutWalk, PathsJoinInTheRootsOwnForm) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/home/ann", "a.txt", "/home/ann/a.txt"},
      {"/", "etc", "/etc"},
      {"C:\\", "Program Files", "C:\\Program Files"},
      {"C:\\Program Files", "Common Files", "C:\\Program Files\\Common Files"},
      {"Z:\\home\\ann\\", "Desktop", "Z:\\home\\ann\\Desktop"},
      {"\\\\server\\share", "doc.txt", "\\\\server\\share\\doc.txt"},
      {"/home/a\\b", "c", "/home/a\\b/c"},
  };
  for (const auto& [dir, name, want] : cases) EXPECT_EQ(joinPath(dir, name), want) << dir;
}

}  // namespace tulvo::os
