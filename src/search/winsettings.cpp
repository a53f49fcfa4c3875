#include "search/winsettings.hpp"

#include <algorithm>
#include <array>

#include "core/i18n.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "search/text.hpp"

namespace tulvo::search {

using i18n::Text;

const std::vector<WinSettingPage>& winSettingPages() {
  static const std::vector<WinSettingPage> pages = {
      {"Display", "Screen resolution, scaling, orientation", "ms-settings:display",
       "display monitor screen resolution scaling", Text::wsDisplay, Text::wsDisplayDesc},
      {"Sound", "Volume, output device, input device", "ms-settings:sound",
       "sound audio volume speaker microphone", Text::wsSound, Text::wsSoundDesc},
      {"Notifications", "App notifications, Do Not Disturb", "ms-settings:notifications",
       "notifications alerts do not disturb focus", Text::wsNotifications,
       Text::wsNotificationsDesc},
      {"Power & Battery", "Power mode, screen timeout, sleep", "ms-settings:powersleep",
       "power battery sleep screen timeout energy", Text::wsPowerBattery, Text::wsPowerBatteryDesc},
      {"Storage", "Disk usage, cleanup, storage sense", "ms-settings:storagesense",
       "storage disk space cleanup free", Text::wsStorage, Text::wsStorageDesc},
      {"Multitasking", "Snap, desktops, Alt+Tab", "ms-settings:multitasking",
       "multitasking snap desktops alt tab", Text::wsMultitasking, Text::wsMultitaskingDesc},
      {"About", "Device name, Windows version, specs", "ms-settings:about",
       "about device name version specs rename pc", Text::wsAbout, Text::wsAboutDesc},
      {"Bluetooth", "Bluetooth devices, pair", "ms-settings:bluetooth",
       "bluetooth pair connect device", Text::wsBluetooth, Text::wsBluetoothDesc},
      {"Printers & Scanners", "Add printer, manage printers", "ms-settings:printers",
       "printer scanner print", Text::wsPrintersScanners, Text::wsPrintersScannersDesc},
      {"Mouse", "Mouse speed, buttons, scroll", "ms-settings:mousetouchpad",
       "mouse cursor pointer speed scroll", Text::wsMouse, Text::wsMouseDesc},
      {"Touchpad", "Touchpad gestures, sensitivity", "ms-settings:devices-touchpad",
       "touchpad gesture tap", Text::wsTouchpad, Text::wsTouchpadDesc},
      {"USB", "USB notifications", "ms-settings:usb", "usb devices", Text::wsUSB, Text::wsUSBDesc},
      {"Wi-Fi", "Connect to network, manage known networks", "ms-settings:network-wifi",
       "wifi wireless network connect ssid", Text::wsWiFi, Text::wsWiFiDesc},
      {"Ethernet", "Wired network settings", "ms-settings:network-ethernet",
       "ethernet wired lan cable", Text::wsEthernet, Text::wsEthernetDesc},
      {"VPN", "VPN connections", "ms-settings:network-vpn", "vpn tunnel connection", Text::wsVPN,
       Text::wsVPNDesc},
      {"Mobile Hotspot", "Share internet connection", "ms-settings:network-mobilehotspot",
       "hotspot tethering share internet mobile", Text::wsMobileHotspot, Text::wsMobileHotspotDesc},
      {"Proxy", "Proxy server settings", "ms-settings:network-proxy", "proxy server http socks",
       Text::wsProxy, Text::wsProxyDesc},
      {"Advanced Network", "Network adapters, DNS", "ms-settings:network-advancedsettings",
       "network adapter dns ip address", Text::wsAdvancedNetwork, Text::wsAdvancedNetworkDesc},
      {"Background", "Desktop wallpaper, slideshow", "ms-settings:personalization-background",
       "background wallpaper desktop picture slideshow", Text::wsBackground,
       Text::wsBackgroundDesc},
      {"Colors", "Accent color, dark/light mode, transparency",
       "ms-settings:personalization-colors", "colors accent dark light mode theme transparency",
       Text::wsColors, Text::wsColorsDesc},
      {"Lock Screen", "Lock screen background, status", "ms-settings:lockscreen",
       "lock screen wallpaper", Text::wsLockScreen, Text::wsLockScreenDesc},
      {"Themes", "Windows themes, icons, cursors", "ms-settings:themes",
       "themes icons cursors sounds", Text::wsThemes, Text::wsThemesDesc},
      {"Fonts", "Installed fonts, add fonts", "ms-settings:fonts", "fonts typeface install",
       Text::wsFonts, Text::wsFontsDesc},
      {"Start Menu", "Start layout, recent apps", "ms-settings:personalization-start",
       "start menu layout pins recent", Text::wsStartMenu, Text::wsStartMenuDesc},
      {"Taskbar", "Taskbar items, position, badges", "ms-settings:taskbar",
       "taskbar icons position badges system tray", Text::wsTaskbar, Text::wsTaskbarDesc},
      {"Installed Apps", "Uninstall, manage apps", "ms-settings:appsfeatures",
       "apps programs uninstall installed software", Text::wsInstalledApps,
       Text::wsInstalledAppsDesc},
      {"Default Apps", "Set default browser, email, etc.", "ms-settings:defaultapps",
       "default apps browser email viewer", Text::wsDefaultApps, Text::wsDefaultAppsDesc},
      {"Startup Apps", "Apps that run at login", "ms-settings:startupapps",
       "startup autostart login boot apps", Text::wsStartupApps, Text::wsStartupAppsDesc},
      {"Your Info", "Account name, picture", "ms-settings:yourinfo",
       "account name profile picture avatar", Text::wsYourInfo, Text::wsYourInfoDesc},
      {"Email & Accounts", "Email accounts", "ms-settings:emailandaccounts",
       "email accounts outlook gmail", Text::wsEmailAccounts, Text::wsEmailAccountsDesc},
      {"Sign-in Options", "Password, PIN, Windows Hello", "ms-settings:signinoptions",
       "password pin fingerprint face hello sign in login", Text::wsSignInOptions,
       Text::wsSignInOptionsDesc},
      {"Date & Time", "Time zone, clock, calendar", "ms-settings:dateandtime",
       "date time zone clock calendar auto", Text::wsDateTime, Text::wsDateTimeDesc},
      {"Language & Region", "Display language, region format", "ms-settings:regionlanguage",
       "language region country format locale", Text::wsLanguageRegion, Text::wsLanguageRegionDesc},
      {"Typing", "Keyboard settings, autocorrect", "ms-settings:typing",
       "typing keyboard autocorrect spell check", Text::wsTyping, Text::wsTypingDesc},
      {"Game Bar", "Xbox Game Bar settings", "ms-settings:gaming-gamebar",
       "game bar xbox overlay recording", Text::wsGameBar, Text::wsGameBarDesc},
      {"Game Mode", "Game Mode optimization", "ms-settings:gaming-gamemode",
       "game mode performance optimization gaming", Text::wsGameMode, Text::wsGameModeDesc},
      {"Graphics", "GPU preference per app", "ms-settings:display-advancedgraphics",
       "graphics gpu performance app preference", Text::wsGraphics, Text::wsGraphicsDesc},
      {"Text Size", "Make text bigger", "ms-settings:easeofaccess-display",
       "text size bigger font accessibility", Text::wsTextSize, Text::wsTextSizeDesc},
      {"Mouse Pointer", "Pointer size, color, style", "ms-settings:easeofaccess-mousepointer",
       "mouse pointer cursor size color big", Text::wsMousePointer, Text::wsMousePointerDesc},
      {"Night Light", "Blue light filter, warm colors", "ms-settings:nightlight",
       "night light blue filter warm eye strain", Text::wsNightLight, Text::wsNightLightDesc},
      {"Windows Security", "Virus, firewall, device protection", "ms-settings:windowsdefender",
       "security antivirus defender firewall protection virus", Text::wsWindowsSecurity,
       Text::wsWindowsSecurityDesc},
      {"Camera Privacy", "App camera access", "ms-settings:privacy-webcam",
       "camera privacy webcam access", Text::wsCameraPrivacy, Text::wsCameraPrivacyDesc},
      {"Microphone Privacy", "App microphone access", "ms-settings:privacy-microphone",
       "microphone privacy access apps", Text::wsMicrophonePrivacy, Text::wsMicrophonePrivacyDesc},
      {"Location", "Location services, app access", "ms-settings:privacy-location",
       "location gps privacy tracking", Text::wsLocation, Text::wsLocationDesc},
      {"Windows Update", "Check for updates, update history", "ms-settings:windowsupdate",
       "update windows check download patch", Text::wsWindowsUpdate, Text::wsWindowsUpdateDesc},
      {"Device Manager", "Hardware devices, drivers", "devmgmt.msc",
       "device manager drivers hardware", Text::wsDeviceManager, Text::wsDeviceManagerDesc},
      {"Disk Management", "Partitions, volumes", "diskmgmt.msc",
       "disk management partition format volume", Text::wsDiskManagement,
       Text::wsDiskManagementDesc},
      {"Event Viewer", "System logs, errors", "eventvwr.msc", "event viewer logs errors system",
       Text::wsEventViewer, Text::wsEventViewerDesc},
      {"Services", "Windows services", "services.msc", "services background process daemon",
       Text::wsServices, Text::wsServicesDesc},
      {"Control Panel", "Classic Windows settings", "control", "control panel classic settings",
       Text::wsControlPanel, Text::wsControlPanelDesc},
      {"Environment Variables", "System environment variables, PATH",
       "rundll32.exe sysdm.cpl,EditEnvironmentVariables", "environment variables path env system",
       Text::wsEnvironmentVariables, Text::wsEnvironmentVariablesDesc},
  };
  return pages;
}

namespace {

// A page is found by its English words and by its name and description in the page language.
struct LoweredPage {
  std::string name, desc, keywords, shownName, shownDesc;
};

const std::vector<LoweredPage>& loweredPages(i18n::Lang lang) {
  static const auto lowered = [] {
    std::array<std::vector<LoweredPage>, i18n::kLangCount> all;
    for (int l = 0; l < i18n::kLangCount; ++l)
      for (const auto& p : winSettingPages())
        all[size_t(l)].push_back({lowerKeepingInvalid(p.name), lowerKeepingInvalid(p.desc),
                                  lowerKeepingInvalid(p.keywords),
                                  lowerKeepingInvalid(i18n::text(p.nameText, i18n::Lang(l))),
                                  lowerKeepingInvalid(i18n::text(p.descText, i18n::Lang(l)))});
    return all;
  }();
  return lowered[size_t(lang)];
}

// Cuts s into its runs of non-space characters. start holds the first byte of the current word, or
// npos between words, so leading, trailing and repeated spaces give no empty words. The views
// point into s, which must outlive them.
std::vector<std::string_view> splitUnicodeSpace(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    size_t j = i;
    char32_t cp = utf8::decode(s, j);
    // U+FFFD after one byte is an undecodable byte; it counts as part of a word, not as a
    // separator.
    bool space = !(cp == 0xFFFD && j == i + 1) && isUnicodeSpace(cp);
    if (space) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i = j;
  }
  // A word that runs to the end has no space after it to close it.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

}  // namespace

std::vector<Item> searchWinSettings(std::string_view query, size_t limit) {
  return searchWinSettings(query, limit, nullptr);
}

std::vector<Item> searchWinSettings(std::string_view query, size_t limit,
                                    bool (*offered)(std::string_view target)) {
  std::string q = lowerKeepingInvalid(query);
  auto words = splitUnicodeSpace(q);
  const auto& pages = winSettingPages();
  const auto& low = loweredPages(i18n::currentLang());
  std::vector<std::pair<int, size_t>> scored;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (offered && !offered(pages[i].target)) continue;
    const auto& lp = low[i];
    int score;
    auto has = [](const std::string& text, std::string_view w) {
      return text.find(w) != std::string::npos;
    };
    if (lp.name.starts_with(q) || lp.shownName.starts_with(q)) score = 0;
    else if (has(lp.name, q) || has(lp.shownName, q)) score = 1;
    else {
      bool all = true;
      for (auto w : words) {
        if (!has(lp.keywords, w) && !has(lp.name, w) && !has(lp.desc, w) && !has(lp.shownName, w) &&
            !has(lp.shownDesc, w)) {
          all = false;
          break;
        }
      }
      if (!all) continue;
      score = 2;
    }
    scored.emplace_back(score, i);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Item> out;
  for (const auto& [score, i] : scored) {
    if (out.size() >= limit) break;
    const auto& p = pages[i];
    out.push_back({i18n::tx(p.nameText), i18n::tx(p.descText),
                   std::string("winsetting:") + p.target, "settings", "system", "", ""});
  }
  return out;
}

std::vector<Item> settingsPagePhrase(std::string_view query, size_t limit,
                                     bool (*offered)(std::string_view target)) {
  std::string q = lowerKeepingInvalid(query);
  auto words = splitUnicodeSpace(q);
  auto isSettings = [](std::string_view w) { return w == "settings" || w == "setting"; };
  if (!words.empty() && words.front() == "open") words.erase(words.begin());
  if (words.size() < 2) return {};
  if (isSettings(words.back())) words.pop_back();
  else if (isSettings(words.front())) words.erase(words.begin());
  else return {};
  std::string rest;
  for (auto w : words) {
    if (!rest.empty()) rest += ' ';
    rest += w;
  }
  return searchWinSettings(rest, limit, offered);
}

}  // namespace tulvo::search
