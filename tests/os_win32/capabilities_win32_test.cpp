// Clipboard, folders, HTTP, notifications, program sources and icons of the Windows layer.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include "core/fileutil.hpp"
#include "core/png_wic.hpp"
#include "os/win32/win32_os.hpp"
#include "support/fake_service.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

std::string selfExe() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return narrow(std::wstring_view(buf, n));
}

// Another process writes the clipboard: this program again, running only the helper below.
void writeFromAnotherProcess(const std::string& what) {
  SetEnvironmentVariableW(L"TULVO_CLIP_HELPER", widen(what).c_str());
  auto r = makeWin32Spawn()->run({selfExe(), "--gtest_filter=Win32ClipboardHelper.*"});
  SetEnvironmentVariableW(L"TULVO_CLIP_HELPER", nullptr);
  ASSERT_TRUE(r) << r.error();
}

TEST(Win32ClipboardHelper, Write) {
  wchar_t buf[256];
  DWORD n = GetEnvironmentVariableW(L"TULVO_CLIP_HELPER", buf, 256);
  if (n == 0 || n >= 256) GTEST_SKIP() << "runs only as the other process of the clipboard tests";
  auto cb = makeWin32Clipboard();
  std::string w = narrow(std::wstring_view(buf, n));
  if (w == "files") ASSERT_TRUE(cb->writeFiles({"C:\\a b\\one.txt", "C:\\ü\\two.png"}));
  else ASSERT_TRUE(cb->writeText(w));
}

// One test for every format: CTest runs tests in parallel, and there is one clipboard.
TEST(Win32Clipboard, FormatsCrossProcessesAndKeepTheirLayout) {
  auto cb = makeWin32Clipboard();
  uint64_t before = cb->sequence();
  writeFromAnotherProcess("Grüße aus dem Nachbarprozess");
  EXPECT_GT(cb->sequence(), before);
  EXPECT_TRUE(cb->available(ClipFormat::Text));
  EXPECT_EQ(*cb->readText(), "Grüße aus dem Nachbarprozess");

  writeFromAnotherProcess("files");
  EXPECT_TRUE(cb->available(ClipFormat::Files));
  EXPECT_FALSE(cb->available(ClipFormat::Text)) << "a file drop and no other format";
  EXPECT_EQ(*cb->readFiles(), (std::vector<std::string>{"C:\\a b\\one.txt", "C:\\ü\\two.png"}));

  // The file drop block: a DROPFILES header, then wide paths and one more NUL.
  ASSERT_TRUE(cb->writeFiles({"C:\\x.png"}));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_HDROP);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 20u + 2 * (8 + 1) + 2);
  auto* df = static_cast<DROPFILES*>(GlobalLock(h));
  EXPECT_EQ(df->pFiles, 20u);
  EXPECT_EQ(df->fWide, TRUE);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(df) + 20)),
            L"C:\\x.png");
  GlobalUnlock(h);
  CloseClipboard();

  // An image goes up as the registered "PNG" format and as a DIB.
  std::vector<uint8_t> px = {10, 20, 30, 255, 40, 50, 60, 128};
  auto png = wic::encodePng(2, 1, px.data(), true);
  ASSERT_TRUE(png);
  ASSERT_TRUE(cb->writePng(*png));
  EXPECT_TRUE(cb->available(ClipFormat::Png));
  EXPECT_TRUE(cb->available(ClipFormat::Dib));
  EXPECT_EQ(*cb->readImageData(ClipFormat::Png), *png);
  auto dib = cb->readImageData(ClipFormat::Dib);
  ASSERT_TRUE(dib);
  ASSERT_GE(dib->size(), 40u + 8);
  EXPECT_EQ(uint8_t((*dib)[40]), 30) << "blue first, bottom-up, the opaque pixel unchanged";
  EXPECT_FALSE(cb->readImageData(ClipFormat::Text));
  EXPECT_FALSE(cb->writePng("junk"));
  EXPECT_FALSE(cb->writeText(std::string("a\0b", 3)));
}

class Win32DirTest : public test::TempHomeTest {};

TEST_F(Win32DirTest, ListsSortedWithHiddenAttributeSizesAndOneDevice) {
  fs::path d = tempHome.home() / "dir";
  fs::create_directories(d / "sub");
  ASSERT_TRUE(writeFile(d / "b.txt", "12345"));
  ASSERT_TRUE(writeFile(d / "A.txt", ""));
  ASSERT_TRUE(writeFile(d / utf8Path("é.txt"), "x"));
  ASSERT_TRUE(SetFileAttributesW((d / "b.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  auto r = makeWin32DirReader();
  auto list = r->list(pathUtf8(d));
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "sub", "é.txt"})) << "byte order";
  const auto& b = (*list)[1];
  EXPECT_TRUE(b.hidden);
  EXPECT_FALSE((*list)[0].hidden);
  EXPECT_EQ(b.kind, EntryKind::kFile);
  EXPECT_EQ(b.size, 5);
  EXPECT_TRUE(b.metaOk);
  EXPECT_EQ((*list)[2].kind, EntryKind::kDir);
  EXPECT_NEAR(double(b.modTime), double(std::time(nullptr)), 120);
  EXPECT_EQ((*list)[0].device, b.device);

  auto st = r->stat(pathUtf8(d / "b.txt"));
  EXPECT_EQ(st.status, StatStatus::kOk);
  EXPECT_EQ(st.info.size, 5);
  EXPECT_EQ(st.info.device, b.device);
  EXPECT_EQ(r->stat(pathUtf8(d / "none")).status, StatStatus::kNotFound);
  EXPECT_FALSE(r->list(pathUtf8(d / "none")));
}

TEST(Win32Http, TalksToALocalServiceAndKeepsTheTimeOut) {
  test::FakeService svc;
  // /slow answers once the client has given up, or after 1.5 s: Wine's WinHTTP reports its
  // time-out only when the answer comes.
  test::Gate late;
  svc.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Reply", "yes");
    res.set_content(req.get_header_value("X-Test") + ":" + req.body, "text/plain");
  });
  svc.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    late.wait(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  svc.start();
  auto http = makeWinHttpClient();
  HttpRequest req;
  req.method = "POST";
  req.url = svc.url() + "/echo?q=1";
  req.headers = {{"X-Test", "h"}};
  req.body = "body";
  auto r = http->send(req);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "h:body");
  bool sawHeader = false;
  for (const auto& [k, v] : r->headers) sawHeader |= k == "X-Reply" && v == "yes";
  EXPECT_TRUE(sawHeader);
  auto missing = http->get(svc.url() + "/nothing", std::chrono::seconds(2));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(http->get(svc.url() + "/slow", std::chrono::milliseconds(300)))
      << "the time-out applies";
  EXPECT_FALSE(http->get("http://127.0.0.1:1/", std::chrono::seconds(2)));
  EXPECT_FALSE(http->get("ftp://127.0.0.1/", std::chrono::seconds(2)));
}

TEST(Win32Notifier, PowerShellLiteralsAndToastTextStayText) {
  const std::pair<std::string, std::string> quoted[] = {
      {"plain", "'plain'"},
      {"it's", "'it''s'"},
      {"'; Remove-Item C:\\ -Recurse; '", "'''; Remove-Item C:\\ -Recurse; '''"},
      {"\xE2\x80\x98smart\xE2\x80\x99", "'\xE2\x80\x98\xE2\x80\x98smart\xE2\x80\x99\xE2\x80\x99'"},
      {"$(calc) `n", "'$(calc) `n'"},
  };
  for (const auto& [in, want] : quoted) EXPECT_EQ(powerShellQuote(in), want) << in;
  EXPECT_EQ(toastXml("Tulvo Reminder", "call John's <b>phone</b> & \"more\"\x01"),
            "<toast><visual><binding template=\"ToastText02\"><text id=\"1\">Tulvo Reminder</text>"
            "<text id=\"2\">call John&apos;s &lt;b&gt;phone&lt;/b&gt; &amp; &quot;more&quot; "
            "</text></binding></visual></toast>");
}

// Wine has no toast API: the notifier falls back to a balloon in the notification area and says
// it was shown; no program is started for it.
TEST(Win32Notifier, WithoutTheToastApiABalloonIsShown) {
  auto n = makeWin32Notifier();
  auto st = n->notify("Tulvo Timer", "Timer finished: tea (5m)");
  EXPECT_TRUE(st) << st.error();
  EXPECT_TRUE(n->beep());
}

class Win32AppsTest : public test::TempHomeTest {};

TEST_F(Win32AppsTest, ShortcutFoldersAndProgramFoldersTwoLevelsDeep) {
  fs::path h = tempHome.home();
  auto setEnv = [](const wchar_t* k, const fs::path& v) { SetEnvironmentVariableW(k, v.c_str()); };
  setEnv(L"APPDATA", h / "roaming");
  setEnv(L"ProgramData", h / "programdata");
  setEnv(L"USERPROFILE", h);
  setEnv(L"PUBLIC", h / "public");
  setEnv(L"ProgramFiles", h / "pf");
  setEnv(L"ProgramFiles(x86)", h / "pf86");
  setEnv(L"LOCALAPPDATA", h / "local");
  fs::path menu = h / "roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs";
  fs::create_directories(menu / "Tools");
  ASSERT_TRUE(writeFile(menu / "Tools" / "Editor.lnk", "x"));
  ASSERT_TRUE(writeFile(menu / "Site.url", "x"));
  ASSERT_TRUE(writeFile(menu / "readme.txt", "x"));
  fs::create_directories(h / "Desktop");
  ASSERT_TRUE(writeFile(h / "Desktop" / "Game.EXE", "x"));
  fs::create_directories(h / "pf" / "Steam" / "bin");
  ASSERT_TRUE(writeFile(h / "pf" / "Steam" / "steam.exe", "x"));
  ASSERT_TRUE(writeFile(h / "pf" / "Steam" / "bin" / "deep.exe", "x"));
  fs::create_directories(h / "local" / "Programs" / "App");
  ASSERT_TRUE(writeFile(h / "local" / "Programs" / "App" / "app.exe", "x"));

  auto apps = makeWin32AppSources();
  std::vector<std::string> names;
  for (const auto& c : apps->shortcuts()) {
    names.push_back(c.name);
    EXPECT_FALSE(c.modTime.empty()) << c.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Site", "Editor", "Game"}));
  names.clear();
  for (const auto& c : apps->programs()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"steam", "app"})) << "not three levels down";
  EXPECT_TRUE(apps->appList().empty()) << "Wine has no Applications folder: an empty list";
  EXPECT_FALSE(apps->openApp("Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"))
      << "an app that cannot start is an error, not a launch";
}

TEST(Win32Icons, SystemProgramsGiveTopDownBitmapsWithMasks) {
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::string exe = narrow(sys) + "\\notepad.exe";
  auto icons = makeWin32Icons();
  auto large = icons->extract(exe, IconExtractor::LargeIcon);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 48);
  EXPECT_EQ(large->height, 48);
  EXPECT_EQ(large->bgra.size(), 48u * 48 * 4);
  EXPECT_EQ(large->maskBgra.size(), large->bgra.size());
  auto shell = icons->extract(exe, IconExtractor::ShellFileInfo);
  ASSERT_TRUE(shell);
  EXPECT_GT(shell->width, 0);
  EXPECT_TRUE(icons->extract(exe, IconExtractor::ExtractIcon));
  EXPECT_FALSE(icons->extract("C:\\no\\such.exe", IconExtractor::LargeIcon));
  EXPECT_EQ(icons->themeIconPng(exe), "");
}

}  // namespace
}  // namespace tulvo::os
