// Desktop pieces: hot key, tray icon, overlay look, screen colour picker.
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "app/hotkey.hpp"
#include "app/tray.hpp"
#include "core/logger.hpp"
#include "tools/screenpicker.hpp"

namespace tulvo {

struct DesktopArea {
  HotkeyChannel hotkeyChannel;
  std::unique_ptr<HotkeyLoop> hotkeyLoop;
  // Start-up adds the tray icon while ForceQuit (from a signal or the tray) may remove it.
  std::mutex trayMu;
  std::unique_ptr<TrayController> tray;
  bool trayRemoved = false;
};

namespace {
// Guards the desktopArea_ pointer itself: it is set by start-up while page calls may read it.
std::mutex gDesktopMu;
}  // namespace

// Takes the member by reference so the read happens under the lock, and the returned copy keeps
// the area alive while it is used.
static std::shared_ptr<DesktopArea> desktopOf(const std::shared_ptr<DesktopArea>& p) {
  std::lock_guard lk(gDesktopMu);
  return p;
}

// Only the exact word "light" turns dark off, so an empty or unknown theme gives the dark look;
// large and bold need their exact words to switch on.
static os::OverlayLook lookFromSettings(const Settings& s) {
  os::OverlayLook look;
  look.dark = s.themeMode != "light";
  look.largeFont = s.fontSize == "large";
  look.boldFont = s.fontWeight == "bold";
  return look;
}

void App::applyOverlayLook() {
  {
    // The area is created here, so this has to run before startHotkey, startTray and changeHotkey,
    // which give up when it is missing. A later call keeps the existing area.
    std::lock_guard lk(gDesktopMu);
    if (!desktopArea_) desktopArea_ = std::make_shared<DesktopArea>();
  }
  if (os_->overlay) os_->overlay->setLook(lookFromSettings(settingsCopy()));
}

void App::startHotkey() {
  auto area = desktopOf(desktopArea_);
  if (!area || area->hotkeyLoop) return;
  if (!os_->hotkeys) {
    writeLog(kError, "hotkey: no global hot key on this platform");
    return;
  }
  // The loop reads the combination from the settings file, as saved, not from memory.
  area->hotkeyLoop = std::make_unique<HotkeyLoop>(
      os_->hotkeys, area->hotkeyChannel, [this] { return store_.load().hotkey; },
      [this] { toggleWindow(); });
  area->hotkeyLoop->start();
}

void App::startTray() {
  auto area = desktopOf(desktopArea_);
  if (!area) return;
  {
    std::lock_guard lk(area->trayMu);
    if (area->tray || area->trayRemoved) return;
  }
  // Started outside the lock: a quit meanwhile does not wait for the icon to come up.
  auto tray = std::make_unique<TrayController>(
      os_->tray, [this] { showWindow(); }, [this] { forceQuit(); });
  if (auto r = tray->start(); !r) writeLog(kError, "tray: %s", r.error().c_str());
  std::lock_guard lk(area->trayMu);
  if (area->trayRemoved) tray->remove();
  else area->tray = std::move(tray);
}

void App::removeTray() {
  auto area = desktopOf(desktopArea_);
  if (!area) return;
  std::lock_guard lk(area->trayMu);
  area->trayRemoved = true;
  if (area->tray) area->tray->remove();
}

void App::setOverlayDark(bool dark) {
  if (!os_->overlay) return;
  // Starts from the current look so that the font flags survive; setOverlayFontSettings does the
  // same for dark.
  os::OverlayLook look = os_->overlay->look();
  look.dark = dark;
  os_->overlay->setLook(look);
}

void App::setOverlayFontSettings(bool large, bool bold) {
  if (!os_->overlay) return;
  os::OverlayLook look = os_->overlay->look();
  look.largeFont = large;
  look.boldFont = bold;
  os_->overlay->setLook(look);
}

Result<std::string> App::pickScreenColor() {
  if (!os_->screen) return fail("screen colour picker unavailable");
  ScreenPickerHooks hooks;
  hooks.hideWindow = [this] { hideWindow(); };
  hooks.showWindow = [this] { showWindow(); };
  hooks.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  // The tulvo:: prefix is needed: inside the class the plain name would find this member instead
  // of the free function.
  return tulvo::pickScreenColor(*os_->screen, clock(), hooks);
}

bool App::changeHotkey(std::string hotkey) {
  auto area = desktopOf(desktopArea_);
  // Registration comes first, so a combination that is refused never reaches the settings.
  if (!area || !reregisterHotkey(area->hotkeyChannel, hotkey)) return false;
  editSettingsInBackground([&](Settings& s) {
    s.hotkey = hotkey;
    return true;
  });
  return true;
}

}  // namespace tulvo
