#include "search/scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/desktop_entry.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace tulvo::search {

namespace {
std::vector<std::string> names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}
void touch(const fs::path& p, const std::string& body = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << body;
}
}  // namespace

TEST(Scan, SourcesRulesAndOrder) {
  os::fake::FakeAppSources src;
  src.set({{"Uninstall Foo", "/m/Uninstall Foo.lnk", "1"},
           {"Foo Remover", "/m/Foo Remover.lnk", "1"},
           {"Notepad++", "/m/Notepad++.lnk", "42"},
           {"calculator", "/m/calculator.lnk", "7"},
           {"Zed", "/m/Zed.lnk", ""}},
          {{"Calculator", "shell:AppsFolder\\Calc!App", ""},
           {"Photos", "shell:AppsFolder\\Photos!App", ""},
           {"Remove Stuff", "shell:AppsFolder\\R!App", ""}},
          {{"notepad++", "/p/notepad++.exe", ""},
           {"qt", "/p/qt.exe", ""},
           {"setup", "/p/setup.exe", ""},
           {"updater", "/p/updater.exe", ""},
           {"CrashReporter", "/p/c.exe", ""},
           {"Steam", "/p/Steam/Steam.exe", ""},
           {"abc", "/p/abc.exe", ""}});
  auto cat = scanAll(src);
  EXPECT_EQ(names(cat),
            (std::vector<std::string>{"abc", "calculator", "Notepad++", "Photos", "Steam", "Zed"}));
  for (const auto& it : cat) {
    EXPECT_EQ(it.category, "app");
    EXPECT_EQ(it.icon, "app");
  }
  EXPECT_EQ(cat[2].path, "/m/Notepad++.lnk");  // the shortcut wins over the program
  EXPECT_EQ(cat[2].extra, "42");
  EXPECT_EQ(cat[2].desc, "Application");
  EXPECT_EQ(cat[3].desc, "Windows App");
  EXPECT_EQ(cat[3].path, "shell:AppsFolder\\Photos!App");
  EXPECT_EQ(cat[4].extra, "");
}

TEST(Scan, ProgramFoldersTwoLevelsDeep) {
  test::TempHome home;
  fs::path pf = home.home() / "ProgramFiles";
  touch(pf / "Steam" / "Steam.exe");
  touch(pf / "Vendor" / "Product" / "bin" / "deep.exe");
  touch(pf / "top.exe");
  std::vector<std::string> seen;
  os::walkDepth(
      pf, 2, [&](const fs::directory_entry& e) { seen.push_back(e.path().filename().string()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"Steam.exe", "top.exe"}));
}

TEST(DesktopEntry, ParseAndExec) {
  auto e = os::parseDesktopEntry(
      "# comment\n[Desktop Entry]\nType=Application\nName=My\\sApp\nName[de]=Meine\nIcon=myapp\n"
      "Exec=\"/opt/my app/run\" --flag %U %% %c\nNoDisplay=false\n[Desktop Action "
      "new]\nName=Other\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "My App");
  EXPECT_EQ(e->icon, "myapp");
  EXPECT_FALSE(e->noDisplay);
  auto argv = os::execArgv(*e, "/x/my.desktop");
  ASSERT_TRUE(argv);
  EXPECT_EQ(*argv, (std::vector<std::string>{"/opt/my app/run", "--flag", "%", "My App"}));

  struct Bad {
    const char* text;
  } bad[] = {{""}, {"Name=x\nExec=y"}, {"[Other]\nName=x"}, {"\xff\xfe[Desktop Entry"}};
  for (const auto& b : bad) EXPECT_FALSE(os::parseDesktopEntry(b.text)) << b.text;
  os::DesktopEntry open;
  open.exec = "run \"unterminated";
  EXPECT_FALSE(os::execArgv(open, "p"));
  open.exec = "  ";
  EXPECT_FALSE(os::execArgv(open, "p"));
  open.exec = "sh -c \"echo \\$HOME; rm x\"";  // quoted text stays one argument
  EXPECT_EQ(*os::execArgv(open, "p"), (std::vector<std::string>{"sh", "-c", "echo $HOME; rm x"}));
}

}  // namespace tulvo::search
