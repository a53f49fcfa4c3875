// The system tools over the real Windows capabilities: snapping a window the test owns, who
// listens on the test's port, JPEG resizing through WIC, the Recent folder's shortcuts.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "core/png_wic.hpp"
#include "files/fileutils.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"
#include "support/win_loopback.hpp"
#include "tools/imageutils.hpp"
#include "tools/sysutils.hpp"
#include "tools/windows_mgmt.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using os::narrow;
using os::widen;

// Wine's ntdll exports this function and Windows' does not. ntdll is loaded in every process, so
// its handle can be had without loading it.
bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A top-level window with a thread of its own. Windows delivers messages to the thread that
// created the window, so with the pump running elsewhere the test thread can move or maximize it
// without having to pump messages itself. The constructor returns once creation has been tried;
// `hwnd` is null if it failed, and the user must check.
struct PumpedWindow {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  // `tid` and `hwnd` are plain fields written by the pump thread before this flag is set and read
  // by the test after it is seen set; that order makes them visible without a lock.
  std::atomic<bool> ready{false};
  std::thread pump;
  PumpedWindow() {
    pump = std::thread([this] {
      tid = GetCurrentThreadId();
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TulvoSnapTestWindow";
      RegisterClassW(&wc);
      hwnd = CreateWindowExW(0, wc.lpszClassName, L"Tulvo snap test", WS_OVERLAPPEDWINDOW, 10, 10,
                             300, 200, nullptr, nullptr, wc.hInstance, nullptr);
      if (hwnd) ShowWindow(hwnd, SW_SHOWNORMAL);
      // Set even when no window was created, or the constructor would wait forever.
      ready = true;
      // `GetMessageW` returns 0 for WM_QUIT and -1 on an error; the test for > 0 ends the loop on
      // both.
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    while (!ready) Sleep(10);
  }
  ~PumpedWindow() {
    // Only the creating thread may destroy a window, so the thread is told to quit and its window
    // goes with it. The join must follow: destroying a `std::thread` that is still joinable ends
    // the program.
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    pump.join();
  }
};

TEST(Win32SnapWindow, HalvesAndQuartersOfTheWorkAreaAndUnknownPositions) {
  PumpedWindow w;
  ASSERT_NE(w.hwnd, nullptr) << "needs a display (xvfb-run)";
  auto wins = os::makeWin32Windows();
  int64_t h = static_cast<int64_t>(reinterpret_cast<intptr_t>(w.hwnd));
  auto area = wins->workArea(h);
  ASSERT_TRUE(area);
  // The expected rectangle is computed from the monitor's actual work area, so the test does not
  // depend on a screen size. `snapRect` itself is checked with fixed numbers in the portable
  // tests.
  for (const char* pos : {"left", "bottom-right", "center"}) {
    SCOPED_TRACE(pos);
    ASSERT_TRUE(snapWindow(*wins, h, pos));
    auto want = snapRect(pos, *area);
    RECT r;
    // A RECT holds edges, so width and height come from differences.
    GetWindowRect(w.hwnd, &r);
    EXPECT_EQ(r.left, want->x);
    EXPECT_EQ(r.top, want->y);
    EXPECT_EQ(r.right - r.left, want->width);
    EXPECT_EQ(r.bottom - r.top, want->height);
  }
  auto bad = snapWindow(*wins, h, "Left");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown position: Left");
  // Left to the end, since a maximized window would start the position checks from another state.
  ASSERT_TRUE(snapWindow(*wins, h, "maximize"));
  EXPECT_TRUE(IsZoomed(w.hwnd));
}

TEST(Win32PortInfo, NamesTheListenerOfAnOpenPortAndSaysWhenItIsClosed) {
  auto listener = std::make_unique<test::Listener>();
  std::string port = std::to_string(listener->port);

  auto net = os::makeWin32Network();
  auto procs = os::makeWin32Processes();
  auto open = getPortInfo(*net, *procs, port);
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open[0].name.rfind("Port " + port + " — ", 0), 0u) << open[0].name;
  EXPECT_EQ(open[0].desc, "127.0.0.1:" + port + " · LISTENING");
  EXPECT_EQ(open[0].path.rfind("kill:", 0), 0u);
  listener.reset();

  auto closed = getPortInfo(*net, *procs, port);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].name, "Port " + port + " is closed");
  EXPECT_EQ(closed[0].desc, "No process listening on this port");
}

// A w × h picture: a red left half and a blue right half.
std::vector<uint8_t> halves(int w, int h) {
  // Four bytes a pixel, rows without padding. The cast comes first so that the product is computed
  // in `size_t` rather than `int`.
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // With w = 400, columns 0 to 199 are red and 200 to 399 blue. The colours differ in bytes 0
      // and 2, so an encoder or decoder that swaps red and blue shows up as swapped halves.
      p[0] = x < w / 2 ? 220 : 20;
      p[1] = 20;
      p[2] = x < w / 2 ? 20 : 220;
      p[3] = 255;
    }
  return px;
}

class Win32ImageTest : public test::TempHomeTest {};

TEST_F(Win32ImageTest, ResizesJpegAsJpegAndPngAsPng) {
  auto px = halves(400, 300);
  auto jpeg = wic::encodeJpeg(400, 300, px.data(), 90);
  ASSERT_TRUE(jpeg) << jpeg.error();
  auto low = wic::encodeJpeg(400, 300, px.data(), 20);
  ASSERT_TRUE(low) << low.error();
  // The low quality still makes the picture: its size and both halves' colours come back.
  auto lowBack = decodeImage(*low);
  ASSERT_TRUE(lowBack) << lowBack.error();
  EXPECT_EQ(lowBack->width, 400);
  EXPECT_EQ(lowBack->height, 300);
  EXPECT_GT(lowBack->rgba[(size_t(150) * 400 + 50) * 4], 150);
  EXPECT_GT(lowBack->rgba[(size_t(150) * 400 + 350) * 4 + 2], 150);
  // Wine's encoder takes the quality option and ignores it; Windows' honours it.
  if (!underWine()) {
    EXPECT_LT(low->size(), jpeg->size()) << "the quality reaches the encoder";
  }
  fs::path src = tempHome.home() / "photo.jpg";
  ASSERT_TRUE(writeFile(src, *jpeg));

  // Width first gives 192 × 144, then the height limit 144 × 108.
  auto out = resizeImage(pathUtf8(src), 192, 108);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(fs::path(widen(*out)), tempHome.home() / "photo_144x108.jpg");
  auto bytes = readFile(fs::path(widen(*out)));
  ASSERT_TRUE(bytes);
  auto back = decodeImage(*bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->format, "jpeg");
  EXPECT_EQ(back->width, 144);
  EXPECT_EQ(back->height, 108);
  const uint8_t* left = &back->rgba[(size_t(54) * 144 + 20) * 4];
  const uint8_t* right = &back->rgba[(size_t(54) * 144 + 120) * 4];
  EXPECT_GT(left[0], 180);
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 180);
  EXPECT_LT(right[0], 60);

  auto png = wic::encodePng(400, 300, px.data(), true);
  ASSERT_TRUE(png);
  fs::path p = tempHome.home() / "shot.png";
  ASSERT_TRUE(writeFile(p, *png));
  auto same = resizeImage(pathUtf8(p), 1920, 1080);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, pathUtf8(p)) << "never enlarged, nothing written";
  auto half = resizeImage(pathUtf8(p), 0, 150);
  ASSERT_TRUE(half) << half.error();
  auto hb = decodeImage(*readFile(fs::path(widen(*half))));
  ASSERT_TRUE(hb);
  EXPECT_EQ(hb->format, "png");
  EXPECT_EQ(hb->width, 200);

  fs::path text = tempHome.home() / "notes.jpg";
  ASSERT_TRUE(writeFile(text, "not an image at all"));
  auto bad = resizeImage(pathUtf8(text), 10, 10);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "decode: image: unknown format");
  std::string broken = jpeg->substr(0, 40);
  ASSERT_TRUE(writeFile(text, broken));
  auto cut = resizeImage(pathUtf8(text), 10, 10);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().rfind("decode: jpeg: ", 0), 0u) << cut.error();
}

// A shortcut to `target` written by the shell's own link object.
void makeShortcut(const fs::path& lnk, const fs::path& target) {
  // COM must be initialised on this thread before an object is created, and is closed only after
  // the interfaces have been released.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  link->SetPath(target.wstring().c_str());
  // The link object keeps the target in memory; saving goes through a second interface of the same
  // object, which holds a reference of its own and needs its own release.
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  ASSERT_TRUE(SUCCEEDED(file->Save(lnk.wstring().c_str(), TRUE)));
  file->Release();
  link->Release();
  CoUninitialize();
}

// The target a shortcut names, read back through the link object.
std::wstring shortcutTarget(const fs::path& lnk) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  // Stays empty if any step fails, so a caller sees a failure as a mismatch. The nesting releases
  // exactly the interfaces that were obtained.
  std::wstring out;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t buf[MAX_PATH] = {0};
      // `Load` has to fill the object from the file before `GetPath` has a target to give.
      if (SUCCEEDED(file->Load(lnk.wstring().c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, 0)))
        out = buf;
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return out;
}

class Win32RecentTest : public test::TempHomeTest {};

TEST_F(Win32RecentTest, ListsTheRecentFoldersShortcutsNewestFirst) {
  fs::path appData = tempHome.home() / "AppData" / "Roaming";
  fs::path recent = appData / "Microsoft" / "Windows" / "Recent";
  std::wstring oldAppData(32768, L'\0');
  // The call returns the length without the terminator, so this trims the buffer to the value. An
  // unset variable gives 0 and an empty string, and putting an empty string back with `_wputenv_s`
  // removes the variable again.
  oldAppData.resize(GetEnvironmentVariableW(L"APPDATA", oldAppData.data(), 32768));
  // The C runtime's copy of the environment too: the tool reads it with getenv.
  _wputenv_s(L"APPDATA", appData.wstring().c_str());
  EXPECT_EQ(recentFilesList(), recent);
  FakeClock clock(int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count()));

  // The folder has not been created yet, and that must give one explanatory item rather than an
  // empty list.
  auto missing = getRecentFiles(clock);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].name, "Cannot read Recent folder");

  fs::create_directories(recent);
  fs::path docs = tempHome.home() / "Docs";
  fs::create_directories(docs);
  ASSERT_TRUE(writeFile(docs / "report.docx", "x"));
  makeShortcut(recent / "report.docx.lnk", docs / "report.docx");
  makeShortcut(recent / "Downloads.lnk", docs);
  EXPECT_EQ(shortcutTarget(recent / "report.docx.lnk"), (docs / "report.docx").wstring());
  // Ages from the test clock, with half a minute to spare for a slow run.
  auto now = fs::file_time_type::clock::from_sys(clock.now());
  // Set after the shortcuts are written, since writing stamps them with the current time. The
  // document was created first and is made the older one: 3 h 30 s reads "3h ago", 5 min 30 s
  // reads "5m ago", and the folder must come first.
  fs::last_write_time(recent / "report.docx.lnk",
                      now - std::chrono::hours(3) - std::chrono::seconds(30));
  fs::last_write_time(recent / "Downloads.lnk",
                      now - std::chrono::minutes(5) - std::chrono::seconds(30));

  auto items = getRecentFiles(clock);
  // Put back before the checks on the result, because a failed ASSERT leaves the test at once and
  // the environment is shared by the whole process.
  _wputenv_s(L"APPDATA", oldAppData.c_str());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Downloads");
  EXPECT_EQ(items[0].icon, "folder");
  EXPECT_EQ(items[0].desc, "5m ago");
  EXPECT_EQ(items[1].name, "report.docx");
  EXPECT_EQ(items[1].desc, "3h ago");
  EXPECT_EQ(items[1].icon, "doc");
  EXPECT_EQ(items[1].category, "file");
  EXPECT_EQ(fs::path(widen(items[1].path)), recent / "report.docx.lnk")
      << "the shortcut itself is opened";
}

}  // namespace
}  // namespace tulvo
