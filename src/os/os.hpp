#pragma once
// The bundle of platform capabilities handed to managers. Each platform library defines
// makePlatformOs(); tests build a bundle of fakes. Capabilities a platform lacks answer a clear
// "unsupported" error rather than being null. Each capability's header says which threads may
// call it and what it answers where the platform or session lacks it.
#include <memory>
#include <string>

#include "os/apps.hpp"
#include "os/autostart.hpp"
#include "os/battery.hpp"
#include "os/clipboard.hpp"
#include "os/confirm_dialog.hpp"
#include "os/dir_reader.hpp"
#include "os/displays.hpp"
#include "os/drives.hpp"
#include "os/focus_assist.hpp"
#include "os/hotkeys.hpp"
#include "os/http_client.hpp"
#include "os/icons.hpp"
#include "os/network.hpp"
#include "os/notifier.hpp"
#include "os/overlay_window.hpp"
#include "os/ping.hpp"
#include "os/processes.hpp"
#include "os/screen.hpp"
#include "os/screen_capture.hpp"
#include "os/secrets.hpp"
#include "os/services.hpp"
#include "os/single_instance.hpp"
#include "os/spawn.hpp"
#include "os/startup_programs.hpp"
#include "os/system_info.hpp"
#include "os/tray.hpp"
#include "os/url_scheme.hpp"
#include "os/volume.hpp"
#include "os/wifi.hpp"
#include "os/windows.hpp"

namespace tulvo::os {

struct Os {
  std::shared_ptr<Spawn> spawn;
  std::shared_ptr<Drives> drives;
  std::shared_ptr<Secrets> secrets;
  std::shared_ptr<Autostart> autostart;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<SingleInstance> singleInstance;
  std::shared_ptr<Hotkeys> hotkeys;
  std::shared_ptr<Tray> tray;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<OverlayWindow> overlay;
  std::shared_ptr<AppSources> apps;
  std::shared_ptr<Icons> icons;
  std::shared_ptr<DirReader> dirReader;
  std::shared_ptr<Screen> screen;
  std::shared_ptr<Network> network;
  std::shared_ptr<SystemInfo> system;
  std::shared_ptr<StartupPrograms> startup;
  std::shared_ptr<Services> services;
  std::shared_ptr<Processes> processes;
  std::shared_ptr<Windows> windows;
  std::shared_ptr<Displays> displays;
  std::shared_ptr<ScreenCapture> capture;
  std::shared_ptr<UrlScheme> urlScheme;
  std::shared_ptr<ConfirmDialog> confirm;  // null: the command table's dialog
  std::shared_ptr<FocusAssist> focusAssist;  // null: the command table's command
  std::shared_ptr<Volume> volume;            // null: no volume control
  std::shared_ptr<WifiRadio> wifi;           // null: no Wi-Fi control
  std::shared_ptr<Battery> battery;          // null: the level cannot be read
  std::shared_ptr<Pinger> pinger;            // null: ping is a TCP probe
};

/// The real capabilities of the platform this binary was built for.
std::shared_ptr<Os> makePlatformOs();

/// The full path of the running executable as the system knows it; empty when it cannot say.
std::string executablePath();

}  // namespace tulvo::os
