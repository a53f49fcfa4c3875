// The Windows capability bundle.
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {

std::shared_ptr<Os> makePlatformOs() {
  auto o = std::make_shared<Os>();
  o->spawn = makeWin32Spawn();
  o->drives = makeWin32Drives();
  o->secrets = makeDpapiSecrets();
  o->autostart = makeRunKeyAutostart();
  o->http = makeWinHttpClient();
  o->singleInstance = makeWin32SingleInstance();
  o->hotkeys = makeWin32Hotkeys();
  o->tray = makeWin32Tray();
  o->clipboard = makeWin32Clipboard();
  o->notifier = makeWin32Notifier();
  o->overlay = makeWin32OverlayWindow();
  o->apps = makeWin32AppSources();
  o->icons = makeWin32Icons();
  o->dirReader = makeWin32DirReader();
  o->screen = makeWin32Screen();
  o->network = makeWin32Network();
  o->system = makeWin32SystemInfo();
  o->startup = makeWin32StartupPrograms();
  o->services = makeScmServices();
  o->processes = makeWin32Processes();
  o->windows = makeWin32Windows();
  o->displays = makeWin32Displays(o->spawn);
  o->capture = makeWin32ScreenCapture(o->spawn);
  o->urlScheme = makeWin32UrlScheme();
  o->confirm = makeMessageBoxConfirm();
  o->focusAssist = makeWin32FocusAssist();
  o->volume = makeWin32Volume();
  o->wifi = makeWlanWifi();
  o->battery = makeWin32Battery();
  o->pinger = makeIcmpPinger();
  return o;
}

std::string executablePath() {
  // The module's own path: argv[0] may be a bare name found on PATH, or relative.
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  // A path that does not fit is cut and reported as the full buffer size, so n == 32768 also
  // counts as failure and gives an empty string.
  if (n == 0 || n >= buf.size()) return {};
  return narrow(std::wstring_view(buf.data(), n));
}

}  // namespace tulvo::os
