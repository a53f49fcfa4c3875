// The Linux capability bundle.
#include <filesystem>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

std::shared_ptr<Os> makePlatformOs() {
  auto o = std::make_shared<Os>();
  o->spawn = makeLinuxSpawn();
  o->drives = makeLinuxDrives();
  o->secrets = makeLinuxSecrets(xdgConfigHome() / "tulvo" / "key");
  o->autostart = makeXdgAutostart(xdgConfigHome() / "autostart");
  o->http = makeCurlHttpClient();
  o->singleInstance = makeLinuxSingleInstance();
  o->hotkeys = makeX11Hotkeys();
  o->tray = makeLinuxTray();
  o->clipboard = makeLinuxClipboard();
  o->notifier = makeLinuxNotifier();
  o->overlay = makeLinuxOverlayWindow();
  o->apps = makeLinuxAppSources();
  o->icons = makeLinuxIcons();
  o->dirReader = makeLinuxDirReader();
  o->screen = makeX11Screen();
  o->network = makeLinuxNetwork();
  o->system = makeLinuxSystemInfo();
  o->startup = makeXdgStartupPrograms(xdgConfigHome() / "autostart", xdgSystemAutostartDirs());
  o->services = makeSystemdServices(o->spawn);
  o->processes = makeLinuxProcesses();
  o->windows = makeX11Windows();
  o->displays = makeLinuxDisplays(o->spawn);
  o->capture = makeLinuxScreenCapture(o->spawn);
  o->volume = makeLinuxVolume(o->spawn);
  o->wifi = makeNmcliWifi(o->spawn);
  o->battery = makeSysfsBattery();
  o->pinger = makeLinuxPinger();
  o->urlScheme = makeXdgUrlScheme(xdgDataHome() / "applications", xdgConfigHome(), o->spawn);
  return o;
}

std::string executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace tulvo::os
