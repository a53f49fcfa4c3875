#include "bridge/win32/browser_fallback.hpp"

#include <chrono>
#include <thread>

#include "core/logger.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::win {

using os::narrow;
using os::widen;

namespace {

std::optional<std::string> readAppPath(HKEY root, const std::string& exeName) {
  std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + widen(exeName);
  wchar_t buf[MAX_PATH * 2];
  DWORD size = sizeof buf;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring v(buf);
  if (v.size() >= 2 && v.front() == L'"' && v.back() == L'"') v = v.substr(1, v.size() - 2);
  return narrow(v);
}

std::string envVar(const wchar_t* name) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(name, buf, DWORD(std::size(buf)));
  return n && n < std::size(buf) ? narrow(std::wstring_view(buf, n)) : std::string();
}

}  // namespace

BrowserLookup systemBrowserLookup() {
  BrowserLookup l;
  l.override = envVar(L"TULVO_BROWSER");
  l.appPath = [](const std::string& exe) {
    if (auto v = readAppPath(HKEY_CURRENT_USER, exe)) return v;
    return readAppPath(HKEY_LOCAL_MACHINE, exe);
  };
  for (const auto* var : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    std::string base = envVar(var);
    if (base.empty()) continue;
    l.knownPaths.push_back(base + "\\Microsoft\\Edge\\Application\\msedge.exe");
    l.knownPaths.push_back(base + "\\Google\\Chrome\\Application\\chrome.exe");
  }
  l.isFile = [](const std::string& p) {
    DWORD a = GetFileAttributesW(widen(p).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  };
  return l;
}

std::string findAppBrowser(const BrowserLookup& l) {
  if (l.override == "none") return {};
  if (!l.override.empty()) return l.override;
  // Edge first: every Windows 10 and 11 has it.
  for (const char* exe : {"msedge.exe", "chrome.exe", "brave.exe", "chromium.exe"}) {
    if (!l.appPath) break;
    if (auto p = l.appPath(exe); p && !p->empty() && (!l.isFile || l.isFile(*p))) return *p;
  }
  for (const auto& p : l.knownPaths)
    if (l.isFile && l.isFile(p)) return p;
  return {};
}

std::vector<std::string> appBrowserCommand(const std::string& browser, const std::string& url,
                                           const std::filesystem::path& profileDir) {
  return {browser,
          "--app=" + url,
          "--user-data-dir=" + profileDir.string(),
          "--window-size=750,520",
          "--no-first-run",
          "--no-default-browser-check"};
}

std::string redactToken(std::string text, const std::string& token) {
  if (token.empty()) return text;
  for (size_t at; (at = text.find(token)) != std::string::npos;)
    text.replace(at, token.size(), "<token>");
  return text;
}

BrowserWindow::~BrowserWindow() {
  if (process_) CloseHandle(process_);
}

bool BrowserWindow::running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool BrowserWindow::visible() const {
  if (!running()) return false;
  for (HWND w : windows())
    if (IsWindowVisible(w) && !IsIconic(w)) return true;
  return false;
}

std::vector<HWND> BrowserWindow::windows() const {
  struct Ctx {
    DWORD pid;
    std::vector<HWND> found;
  } ctx{pid_, {}};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == c->pid && !GetWindow(h, GW_OWNER) && GetWindowTextLengthW(h) > 0)
          c->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

bool BrowserWindow::show() {
  if (!running()) {
    if (process_) CloseHandle(process_);
    process_ = nullptr;
    std::wstring cmd = widen(os::windowsCommandLine(command_));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      writeLog(kError, "shell: %s",
               os::win32Error("cannot start the browser", GetLastError()).c_str());
      return false;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    AllowSetForegroundWindow(pid_);
    // A fresh window comes up in front by itself, but not above other windows: it is pinned on
    // top once it exists (watched for a while, as a browser takes its time to start).
    std::thread([pid = pid_] {
      BrowserWindow probe({});
      probe.pid_ = pid;
      for (int i = 0; i < 150; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto ws = probe.windows();
        if (ws.empty()) continue;
        for (HWND w : ws)
          SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
      }
    }).detach();
    return true;
  }
  auto ws = windows();
  for (HWND w : ws) {
    ShowWindow(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!ws.empty()) bringToFront(ws.front());
  return !ws.empty();
}

void BrowserWindow::hide() {
  if (!running()) return;
  for (HWND w : windows()) ShowWindow(w, SW_HIDE);
}

void BrowserWindow::setTopmost(bool on) {
  if (!running()) return;
  for (HWND w : windows())
    SetWindowPos(w, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void bringToFront(HWND w) {
  if (SetForegroundWindow(w) && GetForegroundWindow() == w) return;
  HWND fg = GetForegroundWindow();
  DWORD fgThread = fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
  DWORD self = GetCurrentThreadId();
  bool attached = fgThread && fgThread != self && AttachThreadInput(self, fgThread, TRUE);
  BringWindowToTop(w);
  SetForegroundWindow(w);
  SetFocus(w);
  if (attached) AttachThreadInput(self, fgThread, FALSE);
}

}  // namespace tulvo::win
