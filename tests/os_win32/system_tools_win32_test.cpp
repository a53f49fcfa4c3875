// The system tools' Windows capabilities, against what the test itself creates: its own listening
// socket, a child process, a window, registry keys under a private key.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"
#include "support/win_loopback.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

using test::Listener;

TEST(Win32Network, AdaptersIncludeLoopbackAndTheTcpTableFindsOurListener) {
  auto net = makeWin32Network();
  auto ifaces = net->interfaces();
  auto lo =
      std::find_if(ifaces.begin(), ifaces.end(), [](const NetInterface& i) { return i.loopback; });
  ASSERT_NE(lo, ifaces.end()) << "the loopback adapter is listed";
  EXPECT_TRUE(std::any_of(lo->addresses.begin(), lo->addresses.end(),
                          [](const NetAddress& a) { return a.text == "127.0.0.1" && !a.ipv6; }));

  auto links = net->links();
  ASSERT_TRUE(links) << links.error();
  for (const auto& l : *links) EXPECT_NE(l.name, lo->name) << "links leave loopback out";

  Listener l;
  ASSERT_NE(l.port, 0);
  auto table = net->tcpTable(true);
  ASSERT_TRUE(table) << table.error();
  auto mine = std::find_if(table->begin(), table->end(), [&](const TcpEntry& e) {
    return e.localPort == l.port && e.state == TcpState::kListen;
  });
  ASSERT_NE(mine, table->end()) << "port " << l.port;
  EXPECT_EQ(mine->localAddress, "127.0.0.1");
  // Wine's table leaves owners at 0 (it cannot map its sockets to processes); Windows names us.
  if (!underWine()) EXPECT_EQ(mine->pid, GetCurrentProcessId()) << "the owner PID is this test";
  else EXPECT_TRUE(mine->pid == GetCurrentProcessId() || mine->pid == 0) << mine->pid;
}

TEST(Win32Network, ConnectMeasuresAnOpenPortAndNamesAClosedOne) {
  auto net = makeWin32Network();
  Listener l;
  auto t = net->tcpConnect("127.0.0.1", l.port, std::chrono::milliseconds(2000));
  ASSERT_TRUE(t) << t.error();
  EXPECT_GE(t->count(), 0);

  uint16_t closedPort;
  {
    Listener gone;
    closedPort = gone.port;
  }
  auto c = net->tcpConnect("127.0.0.1", closedPort, std::chrono::milliseconds(2000));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().rfind("dial tcp 127.0.0.1:" + std::to_string(closedPort) + ": ", 0), 0u)
      << c.error();

  auto host = net->lookupHost("localhost");
  ASSERT_TRUE(host) << host.error();
  EXPECT_TRUE(std::any_of(host->begin(), host->end(),
                          [](const std::string& a) { return a == "127.0.0.1" || a == "::1"; }));
  auto bad = net->lookupHost("no-such-host.invalid");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("lookup no-such-host.invalid: ", 0), 0u) << bad.error();
  EXPECT_FALSE(net->lookupMX("no-such-host.invalid"));
}

TEST(Win32SystemInfo, SummaryEnvironmentAndTempFolders) {
  auto sys = makeWin32SystemInfo();
  wchar_t name[256];
  DWORD n = 256;
  ASSERT_TRUE(GetComputerNameW(name, &n));
  EXPECT_EQ(sys->computerName(), narrow(std::wstring_view(name, n)));
  // The test prefix reports Windows 10.
  EXPECT_EQ(sys->osVersion().rfind("Windows 10 (Build ", 0), 0u) << sys->osVersion();
  EXPECT_EQ(windowsVersionName(10, 22631), "Windows 11 (Build 22631)");
  EXPECT_EQ(windowsVersionName(10, 19045), "Windows 10 (Build 19045)");
  EXPECT_EQ(windowsVersionName(6, 9600), "Windows (Build 9600)");
  EXPECT_GE(sys->logicalProcessors(), 1);

  auto m = sys->memory();
  ASSERT_TRUE(m) << m.error();
  EXPECT_GT(m->total, 0u);
  EXPECT_LE(m->available, m->total);
  EXPECT_GE(m->loadPercent, 0);
  EXPECT_LE(m->loadPercent, 100);
  auto c = sys->diskSpace("C:\\");
  ASSERT_TRUE(c) << c.error();
  EXPECT_GT(c->total, 0u);
  EXPECT_LE(c->freeForCaller, c->total);
  EXPECT_FALSE(sys->diskSpace("Q:\\no\\such\\drive\\"));

  SetEnvironmentVariableW(L"TULVO_ENV_PROBE", L"grüße=yes");
  auto env = sys->environment();
  SetEnvironmentVariableW(L"TULVO_ENV_PROBE", nullptr);
  EXPECT_NE(std::find(env.begin(), env.end(),
                      std::pair<std::string, std::string>{"TULVO_ENV_PROBE", "grüße=yes"}),
            env.end())
      << "split at the first '=' only, UTF-8";
  for (const auto& [k, v] : env) EXPECT_FALSE(k.empty() || k[0] == '=') << k;

  auto temps = sys->tempFolders();
  ASSERT_EQ(temps.size(), 3u);
  EXPECT_EQ(temps[0].label, "Windows Temp");
  EXPECT_EQ(temps[1].label, "User Temp");
  EXPECT_EQ(temps[2].label, "Prefetch");
  EXPECT_TRUE(fs::is_directory(fs::path(widen(temps[0].path)))) << temps[0].path;
  EXPECT_FALSE(temps[0].path.ends_with("\\"));
  EXPECT_TRUE(temps[2].path.ends_with("\\Prefetch"));
}

// A private key under HKCU for each test run, removed at the end.
struct PrivateKey {
  std::wstring path = L"Software\\TulvoTest\\" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                      std::to_wstring(GetTickCount64());
  ~PrivateKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }
  std::wstring sub(const wchar_t* s) const { return path + L"\\" + s; }
};

void setString(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &k, nullptr),
            0);
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * 2));
  RegCloseKey(k);
}

std::optional<std::wstring> getString(const std::wstring& key, const wchar_t* name) {
  wchar_t buf[1024];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buf);
}

int approvedByte(const std::wstring& key, const wchar_t* name) {
  BYTE data[64];
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return -1;
  return size == 12 ? data[0] : -2;
}

TEST(Win32Startup, RunValueTogglesThroughStartupApprovedAndKeepsItsCommand) {
  PrivateKey key;
  test::TempHome home;
  fs::path folder = home.home() / "Startup";
  fs::create_directories(folder);
  ASSERT_TRUE(writeFile(folder / "desktop.ini", "x"));
  setString(key.sub(L"Run"), L"Demo Sync", L"\"C:\\Program Files\\Demo\\demo.exe\" --min");
  auto startup = makeWin32StartupPrograms(key.sub(L"Run"), key.sub(L"Approved"), folder);

  auto list = startup->list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, StartupProgram::kEntry);
  EXPECT_EQ(list[0].id, "Demo Sync");
  EXPECT_EQ(list[0].command, "\"C:\\Program Files\\Demo\\demo.exe\" --min");
  EXPECT_TRUE(list[0].enabled);
  EXPECT_EQ(list[1].kind, StartupProgram::kFolderFile);
  EXPECT_EQ(list[1].path, pathUtf8(folder / "desktop.ini"));

  ASSERT_TRUE(startup->toggle("Demo Sync"));
  EXPECT_EQ(approvedByte(key.sub(L"Approved"), L"Demo Sync"), 3);
  EXPECT_FALSE(startup->list()[0].enabled);
  EXPECT_EQ(getString(key.sub(L"Run"), L"Demo Sync"),
            L"\"C:\\Program Files\\Demo\\demo.exe\" --min")
      << "switching off never loses the command";
  ASSERT_TRUE(startup->toggle("Demo Sync"));
  EXPECT_EQ(approvedByte(key.sub(L"Approved"), L"Demo Sync"), 2);
  EXPECT_TRUE(startup->list()[0].enabled);

  auto none = startup->toggle("Nope");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no startup entry named Nope");
  EXPECT_EQ(approvedByte(key.sub(L"Approved"), L"Nope"), -1)
      << "nothing written for an unknown name";
}

TEST(Win32UrlScheme, RegistersTheSchemeKeysForTheCurrentUser) {
  PrivateKey key;
  auto scheme = makeWin32UrlScheme(key.sub(L"Classes"));
  ASSERT_TRUE(scheme->registerScheme("tulvo", "C:\\Users\\O'Brien\\Tulvo Apps\\tulvo.exe"));
  EXPECT_EQ(getString(key.sub(L"Classes\\tulvo"), nullptr), L"URL:Tulvo Protocol");
  EXPECT_EQ(getString(key.sub(L"Classes\\tulvo"), L"URL Protocol"), L"");
  EXPECT_EQ(getString(key.sub(L"Classes\\tulvo\\shell\\open\\command"), nullptr),
            L"\"C:\\Users\\O'Brien\\Tulvo Apps\\tulvo.exe\" \"%1\"");
  // A moved executable replaces the command.
  ASSERT_TRUE(scheme->registerScheme("tulvo", "D:\\tulvo.exe"));
  EXPECT_EQ(getString(key.sub(L"Classes\\tulvo\\shell\\open\\command"), nullptr),
            L"\"D:\\tulvo.exe\" \"%1\"");
}

TEST(Win32Services, SearchesTheServiceManagerByPatternOnly) {
  auto services = makeScmServices();
  auto rpc = services->search("RPCSS", 10);
  ASSERT_TRUE(rpc) << rpc.error();
  auto it = std::find_if(rpc->begin(), rpc->end(),
                         [](const ServiceEntry& s) { return s.name == "RpcSs"; });
  ASSERT_NE(it, rpc->end()) << "case-insensitive match on the name";
  EXPECT_FALSE(it->displayName.empty());
  EXPECT_TRUE(it->status == "Running" || it->status == "Stopped") << it->status;

  auto few = services->search("", 3);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->size(), 3u) << "the limit holds";
  auto quote = services->search("'; Stop-Service RpcSs; '", 10);
  ASSERT_TRUE(quote);
  EXPECT_TRUE(quote->empty());
}

std::string selfExe() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return narrow(std::wstring_view(buf, n));
}

TEST(Win32ProcessHelper, Sleep) {
  if (GetEnvironmentVariableW(L"TULVO_SLEEP_HELPER", nullptr, 0) == 0)
    GTEST_SKIP() << "runs only as the child of the process tests";
  Sleep(60'000);
}

TEST(Win32Processes, ListsAndEndsAChildAndRefusesAMissingPid) {
  auto procs = makeWin32Processes();
  SetEnvironmentVariableW(L"TULVO_SLEEP_HELPER", L"1");
  std::wstring cmd = L"\"" + widen(selfExe()) + L"\" --gtest_filter=Win32ProcessHelper.Sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"TULVO_SLEEP_HELPER", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);

  auto list = procs->list();
  auto child = std::find_if(list.begin(), list.end(),
                            [&](const ProcessEntry& p) { return p.pid == pi.dwProcessId; });
  ASSERT_NE(child, list.end());
  EXPECT_EQ(child->name, narrow(fs::path(widen(selfExe())).filename().wstring()));
  EXPECT_GT(child->workingSet, 0u);
  EXPECT_EQ(procs->selfPid(), GetCurrentProcessId());

  ASSERT_TRUE(procs->terminate(pi.dwProcessId));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10'000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(pi.hProcess);

  auto missing = procs->terminate(0xFFFFFFF0u);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("cannot open process 4294967280: ", 0), 0u) << missing.error();
  EXPECT_FALSE(procs->openFileTest()("C:\\anything.txt"));
}

TEST(Win32Displays, WithoutDdcMonitorsTheBuiltInPanelGoesThroughWmi) {
  // Wine answers no DDC/CI monitor, so every call reaches the PowerShell fallback; PowerShell
  // does not run here, and a stand-in answers as the WMI classes would.
  auto ps = std::make_shared<fake::FakeSpawn>();
  auto d = makeWin32Displays(ps);
  ps->setOutput("PowerShell", {0, "  73\r\n"});
  auto list = d->monitors();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Built-in Display");
  EXPECT_EQ(list[0].brightness, 73);
  EXPECT_EQ(list[0].min, 0);
  EXPECT_EQ(list[0].max, 100);
  EXPECT_EQ(list[0].index, 0);
  ASSERT_EQ(ps->calls().size(), 1u);
  EXPECT_EQ(ps->calls()[0],
            (std::vector<std::string>{"PowerShell", "-NoProfile", "-Command",
                                      "(Get-CimInstance -Namespace root/WMI -ClassName "
                                      "WmiMonitorBrightness).CurrentBrightness"}));

  // The panel reads back what was set only when the stand-in says so.
  ps->setOutput("PowerShell", {0, "40\r\n"});
  EXPECT_TRUE(d->setBrightness(0, 40));
  const auto& calls = ps->calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2][3],
            "(Get-CimInstance -Namespace root/WMI -ClassName "
            "WmiMonitorBrightnessMethods).WmiSetBrightness(1,40)");
  EXPECT_EQ(d->setBrightness(0, 55).error(), "the built-in display stayed at 40");
  size_t before = ps->calls().size();
  EXPECT_EQ(d->setBrightness(5, 50).error(), "no display has the number 5")
      << "no monitor 5, and the panel is only index 0";
  EXPECT_EQ(ps->calls().size(), before);

  // A desktop without the WMI class: nothing printed (a stub PowerShell exits 0), or the
  // command fails. Neither is a display that was set.
  ps->setOutput("PowerShell", {0, "\r\n"});
  EXPECT_TRUE(d->monitors().empty());
  EXPECT_EQ(d->setBrightness(0, 50).error(), "no display has the number 0");
  ps->setFailure("PowerShell: exit status 1");
  EXPECT_TRUE(d->monitors().empty());
  EXPECT_EQ(d->setBrightness(0, 50).error(), "no display has the number 0");
}

// A top-level window of this test, shown, on a thread that pumps its messages.
struct TestWindow {
  HWND hwnd = nullptr;
  std::thread pump;
  std::atomic<bool> ready{false};
  DWORD tid = 0;
  explicit TestWindow(const std::wstring& title) {
    pump = std::thread([this, title] {
      tid = GetCurrentThreadId();
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TulvoSystemToolsTestWindow";
      wc.hbrBackground = CreateSolidBrush(RGB(200, 30, 60));
      RegisterClassW(&wc);
      hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 100, 120, 320,
                             240, nullptr, nullptr, wc.hInstance, nullptr);
      if (hwnd) ShowWindow(hwnd, SW_SHOWNORMAL);
      ready = true;
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    });
    while (!ready) Sleep(10);
  }
  ~TestWindow() {
    // The thread's end destroys its window.
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    pump.join();
  }
};

TEST(Win32Windows, ListsMovesAndChangesTheStateOfOurWindow) {
  std::wstring title = L"Tulvo window test " + std::to_wstring(GetCurrentProcessId());
  TestWindow w(title);
  ASSERT_NE(w.hwnd, nullptr) << "needs a display (xvfb-run)";
  auto wins = makeWin32Windows();
  int64_t h = static_cast<int64_t>(reinterpret_cast<intptr_t>(w.hwnd));

  auto list = wins->list();
  ASSERT_TRUE(list);
  auto mine =
      std::find_if(list->begin(), list->end(), [&](const WindowEntry& e) { return e.handle == h; });
  ASSERT_NE(mine, list->end());
  EXPECT_EQ(mine->title, narrow(title));
  EXPECT_TRUE(mine->visible);
  EXPECT_GT(mine->width, 0);

  ASSERT_TRUE(wins->move(h, 40, 50, 400, 300));
  RECT r;
  GetWindowRect(w.hwnd, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);

  auto area = wins->workArea(h);
  ASSERT_TRUE(area);
  EXPECT_GT(area->right - area->left, 0);
  EXPECT_GT(area->bottom - area->top, 0);

  ASSERT_TRUE(wins->show(h, WindowShow::kMaximize));
  EXPECT_TRUE(IsZoomed(w.hwnd));
  ASSERT_TRUE(wins->show(h, WindowShow::kRestore));
  EXPECT_FALSE(IsZoomed(w.hwnd));
  ASSERT_TRUE(wins->show(h, WindowShow::kMinimize));
  EXPECT_TRUE(IsIconic(w.hwnd));
  ASSERT_TRUE(wins->focus(h));
  EXPECT_FALSE(IsIconic(w.hwnd)) << "focus restores first";

  auto bad = wins->move(0x7FFFFFF0, 0, 0, 10, 10);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
}

TEST(Win32ScreenCapture, CapturesThePrimaryScreenAsOpaqueRgba) {
  TestWindow w(L"Tulvo capture test");
  ASSERT_NE(w.hwnd, nullptr) << "needs a display (xvfb-run)";
  SetWindowPos(w.hwnd, HWND_TOPMOST, 0, 0, 200, 200, SWP_SHOWWINDOW);
  RedrawWindow(w.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Sleep(300);
  auto shot = makeWin32ScreenCapture(makeWin32Spawn())->captureFull();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot->height, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_EQ(shot->rgba.size(), size_t(shot->width) * shot->height * 4);
  for (size_t i = 3; i < shot->rgba.size(); i += 4) ASSERT_EQ(shot->rgba[i], 255);
  // Inside the window's client area: its red brush, in red-green-blue order.
  POINT p{60, 60};
  ClientToScreen(w.hwnd, &p);
  size_t at = (size_t(p.y) * shot->width + size_t(p.x)) * 4;
  EXPECT_EQ(shot->rgba[at], 200);
  EXPECT_EQ(shot->rgba[at + 1], 30);
  EXPECT_EQ(shot->rgba[at + 2], 60);
}

// Presses a button of the question dialog titled "Tulvo" once it is up.
void answerDialog(int button, std::wstring* text) {
  for (int i = 0; i < 500; ++i) {
    HWND d = FindWindowW(L"#32770", L"Tulvo");
    if (d && GetDlgItem(d, IDOK) && GetDlgItem(d, IDCANCEL)) {
      // The message is the dialog's static text (control 0xFFFF).
      wchar_t buf[256] = {0};
      GetDlgItemTextW(d, 0xFFFF, buf, 256);
      *text = buf;
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(d, button)));
      return;
    }
    Sleep(20);
  }
}

TEST(Win32Confirm, OkAnswersTrueAndCancelFalse) {
  auto dialog = makeMessageBoxConfirm();
  for (int button : {IDOK, IDCANCEL}) {
    std::wstring shown;
    std::thread answer(answerDialog, button, &shown);
    bool yes = dialog->confirm("Empty Recycle Bin? This cannot be undone.");
    answer.join();
    EXPECT_EQ(yes, button == IDOK);
    EXPECT_EQ(shown, L"Empty Recycle Bin? This cannot be undone.") << "needs a display (xvfb-run)";
  }
}

TEST(Win32FocusAssist, AnswersWhetherTheShellTookTheProfile) {
  auto st = makeWin32FocusAssist()->set(true);
  // Wine has no shell notification state: the clear error, never a pretended switch.
  if (underWine()) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind("Focus Assist cannot be switched on this system", 0), 0u)
        << st.error();
  } else {
    EXPECT_TRUE(st) << st.error();
    EXPECT_TRUE(makeWin32FocusAssist()->set(false));
  }
}

}  // namespace
}  // namespace tulvo::os
