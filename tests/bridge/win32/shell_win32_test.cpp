// The Windows desktop shell: the WebView2 runtime lookup and the fallback's browser choice in
// process, and tulvo.exe itself driven from outside under Wine (which has no WebView2 runtime,
// so the fallback runs): its window, the tray, --toggle, the hot key and quitting from the tray.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bridge/win32/browser_fallback.hpp"
#include "bridge/win32/webview2_host.hpp"
#include "core/version.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using os::narrow;
using os::widen;

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 40000ms) {  // Wine under load is slow
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

constexpr const wchar_t* kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr const wchar_t* kCanary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

TEST(WebView2Runtime, ChannelsInOrderMachineFirstAndOnlyWithOurArchitecture) {
  struct Entry {
    HKEY root;
    const wchar_t* channel;
    std::wstring folder;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::wstring> files;
    std::wstring want;  // empty: none found
  } cases[] = {
      {"nothing installed", {}, {}, L""},
      {"per-user stable",
       {{HKEY_CURRENT_USER, kStable, L"C:\\u\\120.0"}},
       {L"C:\\u\\120.0\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
       L"C:\\u\\120.0\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"machine before user",
       {{HKEY_CURRENT_USER, kStable, L"C:\\u\\1"}, {HKEY_LOCAL_MACHINE, kStable, L"C:\\m\\2\\"}},
       {L"C:\\u\\1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
        L"C:\\m\\2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
       L"C:\\m\\2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"an x86-only install is skipped",
       {{HKEY_LOCAL_MACHINE, kStable, L"C:\\x86only"}, {HKEY_CURRENT_USER, kCanary, L"C:\\c\\9"}},
       {L"C:\\x86only\\EBWebView\\x86\\EmbeddedBrowserWebView.dll",
        L"C:\\c\\9\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
       L"C:\\c\\9\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"beta before canary",
       {{HKEY_CURRENT_USER, kCanary, L"C:\\c"}, {HKEY_CURRENT_USER, kBeta, L"C:\\b"}},
       {L"C:\\c\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
        L"C:\\b\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
       L"C:\\b\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
  };
  for (const auto& c : cases) {
    win::RuntimeProbe probe;
    probe.readString = [&](HKEY root, const std::wstring& key,
                           const wchar_t* value) -> std::optional<std::wstring> {
      EXPECT_EQ(std::wstring(value), L"EBWebView");
      for (const auto& e : c.entries)
        if (e.root == root &&
            key == std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + e.channel)
          return e.folder;
      return std::nullopt;
    };
    probe.isFile = [&](const std::wstring& p) {
      return std::find(c.files.begin(), c.files.end(), p) != c.files.end();
    };
    auto got = win::findWebView2Client(probe);
    if (c.want.empty()) {
      EXPECT_FALSE(got) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(narrow(*got), narrow(c.want)) << c.name;
    }
  }
}

// The real registry and file system: a runtime entry whose DLL is no DLL fails cleanly.
TEST(WebView2Runtime, RegistryEntryIsFoundAndABrokenRuntimeIsRefused) {
  fs::path dir = fs::temp_directory_path() / ("tulvo-wv2-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir / "EBWebView" / "x64");
  std::ofstream(dir / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll") << "not a DLL";
  std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + kBeta;
  std::wstring value = dir.wstring();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"EBWebView", REG_SZ, value.c_str(),
                            DWORD((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  auto dll = win::findWebView2Client(win::systemRuntimeProbe());
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  ASSERT_TRUE(dll) << dll.error();
  EXPECT_EQ(fs::path(*dll), dir / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  win::WebViewHost host;
  auto st = host.start(nullptr, *dll, (dir / "data").wstring(), {});
  EXPECT_FALSE(st);
  if (!st) {
    EXPECT_NE(st.error().find("cannot load the WebView2 runtime"), std::string::npos) << st.error();
  }
  EXPECT_FALSE(host.ready());
  fs::remove_all(dir);
}

TEST(BrowserFallback, PicksAnAppBrowserAndBuildsItsCommand) {
  std::map<std::string, std::string> appPaths;
  std::vector<std::string> files;
  win::BrowserLookup l;
  l.appPath = [&](const std::string& exe) -> std::optional<std::string> {
    auto it = appPaths.find(exe);
    return it == appPaths.end() ? std::nullopt : std::optional(it->second);
  };
  l.knownPaths = {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe"};
  l.isFile = [&](const std::string& p) {
    return std::find(files.begin(), files.end(), p) != files.end();
  };
  EXPECT_EQ(win::findAppBrowser(l), "") << "none at all: the default browser";
  files = {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe"};
  EXPECT_EQ(win::findAppBrowser(l), files[0]) << "the install folder when App Paths has nothing";
  appPaths = {{"msedge.exe", "C:\\gone\\msedge.exe"}, {"chrome.exe", "C:\\G\\chrome.exe"}};
  files.push_back("C:\\G\\chrome.exe");
  EXPECT_EQ(win::findAppBrowser(l), "C:\\G\\chrome.exe")
      << "an App Paths entry whose file is gone is skipped";
  files.push_back("C:\\gone\\msedge.exe");
  EXPECT_EQ(win::findAppBrowser(l), "C:\\gone\\msedge.exe") << "Edge first";
  l.override = "D:\\b\\brave.exe";
  EXPECT_EQ(win::findAppBrowser(l), "D:\\b\\brave.exe");
  l.override = "none";
  EXPECT_EQ(win::findAppBrowser(l), "");

  auto cmd = win::appBrowserCommand("C:\\E\\msedge.exe", "http://127.0.0.1:5000/?token=abc",
                                    fs::path("C:\\Users\\me\\tulvo\\browser"));
  ASSERT_GE(cmd.size(), 3u);
  EXPECT_EQ(cmd[0], "C:\\E\\msedge.exe");
  EXPECT_EQ(cmd[1], "--app=http://127.0.0.1:5000/?token=abc");
  EXPECT_EQ(cmd[2], "--user-data-dir=C:\\Users\\me\\tulvo\\browser");
  EXPECT_EQ(win::redactToken(os::windowsCommandLine(cmd), "abc").find("abc"), std::string::npos);
  EXPECT_EQ(win::redactToken("a?token=abc&x=abc", "abc"), "a?token=<token>&x=<token>");
}

// ---------------------------------------------------------------- tulvo.exe from outside

std::wstring winPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return widen(p);
}

struct Child {
  PROCESS_INFORMATION pi{};
  ~Child() {
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 9);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  bool running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
};

bool start(Child& c, const std::wstring& args) {
  std::wstring line = L"\"" + winPath(TULVO_EXE) + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &c.pi);
}

DWORD runToEnd(const std::wstring& args) {
  Child c;
  if (!start(c, args)) return DWORD(-1);
  WaitForSingleObject(c.pi.hProcess, 20000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(c.pi.hProcess, &code);
  return code;
}

HWND windowOf(DWORD pid, const wchar_t* cls) {
  struct Ctx {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
  } ctx{pid, cls, nullptr};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD p = 0;
        GetWindowThreadProcessId(h, &p);
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (p == c->pid && _wcsicmp(name, c->cls) == 0) {
          c->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

// The fake browser's page window, found among the processes `appPid` started (other tests may
// run a fake browser of their own at the same time).
HWND browserWindowOf(DWORD appPid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  HWND found = nullptr;
  for (BOOL more = Process32FirstW(snap, &pe); more && !found; more = Process32NextW(snap, &pe))
    if (pe.th32ParentProcessID == appPid) found = windowOf(pe.th32ProcessID, L"Static");
  CloseHandle(snap);
  return found;
}

bool trayIconExists(HWND owner) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  nid.uFlags = NIF_TIP;
  wcscpy(nid.szTip, L"probe");
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

// A hot-key press as the hot-key loop sees it: WM_HOTKEY with id 1 in its thread's queue.
void pressHotkey(DWORD pid) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == pid) PostThreadMessageW(te.th32ThreadID, WM_HOTKEY, 1, 0);
  CloseHandle(snap);
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// What Explorer and the loader read from the file: the icon, the version, the manifest.
TEST(TulvoExeResources, IconVersionAndManifest) {
  std::wstring exe = winPath(TULVO_EXE);
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(m, nullptr);
  auto resource = [&](LPCWSTR type) -> std::string_view {
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), type);
    if (!r) return {};
    return {static_cast<const char*>(LockResource(LoadResource(m, r))),
            size_t(SizeofResource(m, r))};
  };
  // The icon group: four 32-bit images, 48, 32, 16 and 256 (written as 0) pixels square.
  std::string_view group = resource(RT_GROUP_ICON);
  ASSERT_EQ(group.size(), 6u + 4 * 14);
  std::vector<int> sizes;
  for (int i = 0; i < 4; ++i) {
    auto* e = reinterpret_cast<const uint8_t*>(group.data() + 6 + 14 * i);
    sizes.push_back(e[0] ? e[0] : 256);
    EXPECT_EQ(e[6] | e[7] << 8, 32) << "bits per pixel";
  }
  EXPECT_EQ(sizes, (std::vector<int>{48, 32, 16, 256}));
  std::string manifest(resource(RT_MANIFEST));
  for (const char* needed :
       {">UTF-8<", ">PerMonitorV2<", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\""})
    EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
  std::string_view version = resource(RT_VERSION);
  ASSERT_FALSE(version.empty());
  std::string ascii = kVersion;
  std::u16string product(ascii.begin(), ascii.end());
  std::u16string_view text(reinterpret_cast<const char16_t*>(version.data()), version.size() / 2);
  EXPECT_NE(text.find(product), std::u16string_view::npos) << "the version text";
  FreeLibrary(m);

  // A window program: no console window comes up when it starts.
  std::ifstream f(fs::path(exe), std::ios::binary);
  std::string head(4096, '\0');
  f.read(head.data(), std::streamsize(head.size()));
  uint32_t pe = 0;
  memcpy(&pe, head.data() + 0x3c, 4);
  ASSERT_LT(pe + 24 + 70, head.size());
  ASSERT_EQ(head.compare(pe, 4, std::string("PE\0\0", 4)), 0);
  uint16_t subsystem = 0;
  memcpy(&subsystem, head.data() + pe + 24 + 68, 2);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// What a window program prints reaches the handles it was started with (a pipe here).
std::string outputOf(const std::wstring& args) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd = nullptr, wr = nullptr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return "no pipe";
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = L"\"" + winPath(TULVO_EXE) + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = wr;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(wr);
  std::string out;
  if (started) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(rd);
  return out;
}

TEST(TulvoExeOutput, HelpAndVersionReachTheCallersHandles) {
  EXPECT_NE(outputOf(L"--help").find("Usage: tulvo"), std::string::npos);
  EXPECT_EQ(outputOf(L"--version").rfind(std::string("Tulvo ") + kVersion, 0), 0u);
}

// Typed at a prompt, with no handles of its own, it prints into the console it was started from.
// (Wine hands a window program its parent's console by itself; Windows leaves that to the
// program's own attach.)
TEST(TulvoExeOutput, HelpWithoutHandlesReachesTheParentsConsole) {
  // A console of this test's own (Wine hands a test program a bare one without screen buffers).
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << "no console here: " << GetLastError();
  HANDLE before = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetConsoleActiveScreenBuffer(screen));
  std::wstring line = L"\"" + winPath(TULVO_EXE) + L"\" --help";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // No handles passed, none inherited: how a prompt starts a window program.
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  DWORD code = 1;
  if (started) {
    WaitForSingleObject(pi.hProcess, 20000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring text(size_t(info.dwSize.X) * size_t(info.dwSize.Y), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), DWORD(text.size()), COORD{0, 0}, &read);
  if (before != INVALID_HANDLE_VALUE) {
    SetConsoleActiveScreenBuffer(before);
    CloseHandle(before);
  }
  CloseHandle(screen);
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0u);
  EXPECT_NE(text.find(L"Usage: tulvo"), std::wstring::npos);
}

class TulvoExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string id = std::to_string(GetCurrentProcessId()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
    profile_ = fs::temp_directory_path() / ("tulvo-shell-" + id);
    fs::remove_all(profile_);
    fs::create_directories(profile_);
    set(L"USERPROFILE", profile_.wstring());
    set(L"TULVO_INSTANCE", widen("shell-" + id));
    // Index only the profile and leave the clipboard alone: other tests use the one clipboard.
    fs::create_directories(profile_ / "tulvo");
    std::string dir = profile_.string();
    std::string escaped;
    for (char c : dir) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::ofstream(profile_ / "tulvo" / "settings.json")
        << R"({"indexDrives": [")" << escaped
        << R"("], "clipboardWatch": false, "onboardingDone": true})";
  }
  void TearDown() override {
    for (const auto& n : set_) SetEnvironmentVariableW(n.c_str(), nullptr);
    std::error_code ec;
    fs::remove_all(profile_, ec);
  }
  void set(const std::wstring& name, const std::wstring& value) {
    SetEnvironmentVariableW(name.c_str(), value.c_str());
    set_.push_back(name);
  }
  std::string log() const { return readFile(profile_ / "tulvo" / "tulvo.log"); }
  // The tray's Quit: the process ends cleanly and takes its icon along.
  void quitFromTray(Child& app, HWND tray) {
    SendMessageTimeoutW(tray, WM_COMMAND, 102, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    ASSERT_EQ(WaitForSingleObject(app.pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 9;
    GetExitCodeProcess(app.pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(trayIconExists(tray));
  }
  // Quit from the tray once its window is there, then end the stand-in browser that showed
  // `page` (it is the browser's own process, not a child of the launcher).
  void quitAndEndBrowser(Child& app, HWND page) {
    DWORD browserPid = 0;
    GetWindowThreadProcessId(page, &browserPid);
    HWND tray = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (tray = windowOf(app.pi.dwProcessId, L"TulvoTrayWindow")) != nullptr; }));
    quitFromTray(app, tray);
    if (HANDLE b = OpenProcess(PROCESS_TERMINATE, FALSE, browserPid)) {
      TerminateProcess(b, 0);
      CloseHandle(b);
    }
  }
  fs::path profile_;
  std::vector<std::wstring> set_;
};

TEST_F(TulvoExe, HostWindowHidesOnCloseTogglesAndQuitsFromTheTray) {
  set(L"TULVO_BROWSER", L"none");  // no browser window in this run: the host window shows
  Child app;
  ASSERT_TRUE(start(app, L""));
  DWORD pid = app.pi.dwProcessId;
  HWND w = nullptr;
  ASSERT_TRUE(waitFor([&] { return (w = windowOf(pid, L"TulvoWindow")) && IsWindowVisible(w); }))
      << log();
  wchar_t title[32] = {};
  GetWindowTextW(w, title, 32);
  EXPECT_EQ(std::wstring(title), L"Tulvo");
  DWORD style = DWORD(GetWindowLongW(w, GWL_STYLE)), ex = DWORD(GetWindowLongW(w, GWL_EXSTYLE));
  EXPECT_EQ(style & (WS_POPUP | WS_THICKFRAME), DWORD(WS_POPUP | WS_THICKFRAME));
  EXPECT_EQ(style & WS_CAPTION, 0u) << "frameless";
  EXPECT_EQ(ex & WS_EX_TOPMOST, DWORD(WS_EX_TOPMOST));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 750);
  EXPECT_EQ(r.bottom - r.top, 520);
  MINMAXINFO mm{};
  SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  EXPECT_EQ(mm.ptMinTrackSize.x, 500);
  EXPECT_EQ(mm.ptMinTrackSize.y, 200);
  EXPECT_EQ(mm.ptMaxTrackSize.x, 1500);
  EXPECT_EQ(mm.ptMaxTrackSize.y, 950);

  // Closing only hides.
  PostMessageW(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(w); }));
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(IsWindow(w));

  // The hot key shows it, a second start with --toggle hides and shows it again.
  HWND tray = nullptr;
  ASSERT_TRUE(waitFor([&] { return (tray = windowOf(pid, L"TulvoTrayWindow")) != nullptr; }));
  pressHotkey(pid);
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(w); })) << "shown by the hot key";
  EXPECT_EQ(runToEnd(L"--toggle"), 0u);
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(w); })) << "hidden by --toggle";
  EXPECT_EQ(runToEnd(L"--toggle"), 0u);
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(w); })) << "shown by --toggle";

  EXPECT_TRUE(waitFor([&] { return trayIconExists(tray); }));
  std::string text = log();
  EXPECT_NE(text.find("shell: no WebView2"), std::string::npos) << text;
  EXPECT_NE(text.find("serve mode at http://127.0.0.1:"), std::string::npos) << text;
  EXPECT_NE(text.find("token=<token>"), std::string::npos) << "the token never reaches the log";
  quitFromTray(app, tray);
}

TEST_F(TulvoExe, FallbackStartsServeModeInTheBrowsersAppWindowAndTogglesIt) {
  fs::path cmdFile = profile_ / "browser-command.txt";
  set(L"TULVO_BROWSER", winPath(TULVO_FAKE_BROWSER));
  set(L"TULVO_FAKE_BROWSER_LOG", cmdFile.wstring());
  Child app;
  ASSERT_TRUE(start(app, L""));
  ASSERT_TRUE(waitFor([&] { return fs::exists(cmdFile) && fs::file_size(cmdFile) > 0; })) << log();
  std::string cmd = readFile(cmdFile);
  EXPECT_NE(cmd.find("--app=http://127.0.0.1:"), std::string::npos) << cmd;
  EXPECT_NE(cmd.find("/?token="), std::string::npos) << cmd;
  EXPECT_NE(cmd.find("--user-data-dir=" + (profile_ / "tulvo" / "browser").string()),
            std::string::npos)
      << cmd;
  HWND page = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (page = browserWindowOf(app.pi.dwProcessId)) && IsWindowVisible(page); }));
  DWORD browserPid = 0;
  GetWindowThreadProcessId(page, &browserPid);
  EXPECT_TRUE(waitFor([&] { return (GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }))
      << "the app window stays on top like the launcher";
  HWND host = windowOf(app.pi.dwProcessId, L"TulvoWindow");
  EXPECT_TRUE(host && !IsWindowVisible(host)) << "the browser's window is the launcher now";

  EXPECT_EQ(runToEnd(L"--toggle"), 0u);
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(page); })) << "hidden by --toggle";
  EXPECT_EQ(runToEnd(L"--toggle"), 0u);
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(page); })) << "shown by --toggle";
  // The user closes the browser's window: the next toggle brings the launcher back at once.
  if (HANDLE b = OpenProcess(SYNCHRONIZE, FALSE, browserPid)) {
    PostMessageW(page, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(b, 20000), WAIT_OBJECT_0);
    CloseHandle(b);
  }
  EXPECT_EQ(runToEnd(L"--toggle"), 0u);
  EXPECT_TRUE(waitFor([&] {
    return (page = browserWindowOf(app.pi.dwProcessId)) && IsWindowVisible(page);
  })) << "one toggle shows it again";
  std::string text = log();
  EXPECT_NE(text.find("serve mode in an app window: "), std::string::npos) << text;
  EXPECT_NE(text.find("--app=http://127.0.0.1:"), std::string::npos) << text;
  EXPECT_EQ(text.find(cmd.substr(cmd.find("token=") + 6, 64)), std::string::npos)
      << "no token in the log";

  quitAndEndBrowser(app, page);
}

// The host path on a stand-in runtime (none runs here): what the host asks of the web view,
// the page served from memory, calls answered as posted messages, foreign pages refused.
TEST_F(TulvoExe, WebView2HostServesThePageAnswersCallsAndRefusesForeignPages) {
  fs::path events = profile_ / "webview2-events.txt";
  set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", winPath(TULVO_FAKE_WEBVIEW2));
  set(L"TULVO_FAKE_WV2_LOG", events.wstring());
  Child app;
  ASSERT_TRUE(start(app, L""));
  ASSERT_TRUE(waitFor([&] {
    return readFile(events).find("cancelled file:///C:/evil.html") != std::string::npos;
  })) << readFile(events)
      << log();
  std::string ev = readFile(events);
  for (std::string line : {
           "environment type=1 data=" + (profile_ / "tulvo" / "webview2").string(),
           std::string("background alpha=0"),
           std::string("devtools 0"),
           std::string("context menus 0"),
           std::string("filter https://tulvo.localhost/* 0"),
           std::string("init script with the focus helper"),
           std::string("navigate https://tulvo.localhost/index.html"),
           std::string("resource https://tulvo.localhost/index.html 200 "),
           std::string("resource https://tulvo.localhost/no/such/file.js 404 0"),
           std::string(R"(post {"id":7,"ok":true,"payload":")") + kVersion + "\"}",
           std::string(R"(post {"id":8,"ok":false,"payload":"unknown method: NoSuchMethod"})"),
       })
    EXPECT_NE(ev.find(line), std::string::npos) << line << "\n" << ev;
  EXPECT_NE(ev.find("Content-Type: text/html"), std::string::npos) << ev;
  EXPECT_EQ(ev.find("process environment names a background colour"), std::string::npos)
      << "programs started from the launcher get the user's environment";
  EXPECT_EQ(ev.find(R"("id":9)"), std::string::npos) << "a foreign page's call is not answered";
  EXPECT_EQ(ev.find("cancelled https://tulvo.localhost"), std::string::npos)
      << "our own page is never refused";
  EXPECT_NE(log().find("shell: WebView2 from"), std::string::npos) << log();

  HWND w = windowOf(app.pi.dwProcessId, L"TulvoWindow");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindowVisible(w));
  RECT client;
  GetClientRect(w, &client);
  std::string band =
      "bounds " + std::to_string(client.right - 12) + "x" + std::to_string(client.bottom - 12);
  EXPECT_NE(ev.find(band), std::string::npos)
      << "a band of 6 pixels on every side is left to the window's resizing edges\n"
      << ev;
  EXPECT_TRUE(waitFor([&] { return (GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU) == 0; }))
      << "the system menu goes once the page is loaded";
  HWND tray = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (tray = windowOf(app.pi.dwProcessId, L"TulvoTrayWindow")) != nullptr; }));
  quitFromTray(app, tray);
}

// A web view call that fails before the page shows: the page goes to the browser instead, and
// the log says why.
TEST_F(TulvoExe, AFailingWebViewCallHandsThePageToTheBrowser) {
  set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", winPath(TULVO_FAKE_WEBVIEW2));
  set(L"TULVO_BROWSER", winPath(TULVO_FAKE_BROWSER));
  for (const wchar_t* method : {L"Navigate", L"add_WebMessageReceived"}) {
    SCOPED_TRACE(narrow(method));
    fs::path cmdFile = profile_ / ("browser-" + narrow(method) + ".txt");
    set(L"TULVO_FAKE_WV2_FAIL", method);
    set(L"TULVO_FAKE_BROWSER_LOG", cmdFile.wstring());
    Child app;
    ASSERT_TRUE(start(app, L""));
    ASSERT_TRUE(waitFor([&] { return fs::exists(cmdFile) && fs::file_size(cmdFile) > 0; }))
        << log();
    EXPECT_NE(
        log().find("shell: no WebView2 (WebView2 " + narrow(method) + " failed (0x80004005))"),
        std::string::npos)
        << log();
    HWND host = windowOf(app.pi.dwProcessId, L"TulvoWindow");
    EXPECT_TRUE(waitFor([&] { return host && !IsWindowVisible(host); }))
        << "the browser's window stands in for the host window";
    HWND page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = browserWindowOf(app.pi.dwProcessId)) != nullptr; }));
    quitAndEndBrowser(app, page);
    fs::remove(profile_ / "tulvo" / "tulvo.log");
  }
}

}  // namespace
}  // namespace tulvo
