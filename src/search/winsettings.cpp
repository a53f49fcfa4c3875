#include "search/winsettings.hpp"

#include <algorithm>

#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "search/text.hpp"

namespace tulvo::search {

const std::vector<WinSettingPage>& winSettingPages() {
  static const std::vector<WinSettingPage> pages = {
      {"Display", "Screen resolution, scaling, orientation", "ms-settings:display",
       "display monitor screen resolution scaling"},
      {"Sound", "Volume, output device, input device", "ms-settings:sound",
       "sound audio volume speaker microphone"},
      {"Notifications", "App notifications, Do Not Disturb", "ms-settings:notifications",
       "notifications alerts do not disturb focus"},
      {"Power & Battery", "Power mode, screen timeout, sleep", "ms-settings:powersleep",
       "power battery sleep screen timeout energy"},
      {"Storage", "Disk usage, cleanup, storage sense", "ms-settings:storagesense",
       "storage disk space cleanup free"},
      {"Multitasking", "Snap, desktops, Alt+Tab", "ms-settings:multitasking",
       "multitasking snap desktops alt tab"},
      {"About", "Device name, Windows version, specs", "ms-settings:about",
       "about device name version specs rename pc"},
      {"Bluetooth", "Bluetooth devices, pair", "ms-settings:bluetooth",
       "bluetooth pair connect device"},
      {"Printers & Scanners", "Add printer, manage printers", "ms-settings:printers",
       "printer scanner print"},
      {"Mouse", "Mouse speed, buttons, scroll", "ms-settings:mousetouchpad",
       "mouse cursor pointer speed scroll"},
      {"Touchpad", "Touchpad gestures, sensitivity", "ms-settings:devices-touchpad",
       "touchpad gesture tap"},
      {"USB", "USB notifications", "ms-settings:usb", "usb devices"},
      {"Wi-Fi", "Connect to network, manage known networks", "ms-settings:network-wifi",
       "wifi wireless network connect ssid"},
      {"Ethernet", "Wired network settings", "ms-settings:network-ethernet",
       "ethernet wired lan cable"},
      {"VPN", "VPN connections", "ms-settings:network-vpn", "vpn tunnel connection"},
      {"Mobile Hotspot", "Share internet connection", "ms-settings:network-mobilehotspot",
       "hotspot tethering share internet mobile"},
      {"Proxy", "Proxy server settings", "ms-settings:network-proxy", "proxy server http socks"},
      {"Advanced Network", "Network adapters, DNS", "ms-settings:network-advancedsettings",
       "network adapter dns ip address"},
      {"Background", "Desktop wallpaper, slideshow", "ms-settings:personalization-background",
       "background wallpaper desktop picture slideshow"},
      {"Colors", "Accent color, dark/light mode, transparency",
       "ms-settings:personalization-colors", "colors accent dark light mode theme transparency"},
      {"Lock Screen", "Lock screen background, status", "ms-settings:lockscreen",
       "lock screen wallpaper"},
      {"Themes", "Windows themes, icons, cursors", "ms-settings:themes",
       "themes icons cursors sounds"},
      {"Fonts", "Installed fonts, add fonts", "ms-settings:fonts", "fonts typeface install"},
      {"Start Menu", "Start layout, recent apps", "ms-settings:personalization-start",
       "start menu layout pins recent"},
      {"Taskbar", "Taskbar items, position, badges", "ms-settings:taskbar",
       "taskbar icons position badges system tray"},
      {"Installed Apps", "Uninstall, manage apps", "ms-settings:appsfeatures",
       "apps programs uninstall installed software"},
      {"Default Apps", "Set default browser, email, etc.", "ms-settings:defaultapps",
       "default apps browser email viewer"},
      {"Startup Apps", "Apps that run at login", "ms-settings:startupapps",
       "startup autostart login boot apps"},
      {"Your Info", "Account name, picture", "ms-settings:yourinfo",
       "account name profile picture avatar"},
      {"Email & Accounts", "Email accounts", "ms-settings:emailandaccounts",
       "email accounts outlook gmail"},
      {"Sign-in Options", "Password, PIN, Windows Hello", "ms-settings:signinoptions",
       "password pin fingerprint face hello sign in login"},
      {"Date & Time", "Time zone, clock, calendar", "ms-settings:dateandtime",
       "date time zone clock calendar auto"},
      {"Language & Region", "Display language, region format", "ms-settings:regionlanguage",
       "language region country format locale"},
      {"Typing", "Keyboard settings, autocorrect", "ms-settings:typing",
       "typing keyboard autocorrect spell check"},
      {"Game Bar", "Xbox Game Bar settings", "ms-settings:gaming-gamebar",
       "game bar xbox overlay recording"},
      {"Game Mode", "Game Mode optimization", "ms-settings:gaming-gamemode",
       "game mode performance optimization gaming"},
      {"Graphics", "GPU preference per app", "ms-settings:display-advancedgraphics",
       "graphics gpu performance app preference"},
      {"Text Size", "Make text bigger", "ms-settings:easeofaccess-display",
       "text size bigger font accessibility"},
      {"Mouse Pointer", "Pointer size, color, style", "ms-settings:easeofaccess-mousepointer",
       "mouse pointer cursor size color big"},
      {"Night Light", "Blue light filter, warm colors", "ms-settings:nightlight",
       "night light blue filter warm eye strain"},
      {"Windows Security", "Virus, firewall, device protection", "ms-settings:windowsdefender",
       "security antivirus defender firewall protection virus"},
      {"Camera Privacy", "App camera access", "ms-settings:privacy-webcam",
       "camera privacy webcam access"},
      {"Microphone Privacy", "App microphone access", "ms-settings:privacy-microphone",
       "microphone privacy access apps"},
      {"Location", "Location services, app access", "ms-settings:privacy-location",
       "location gps privacy tracking"},
      {"Windows Update", "Check for updates, update history", "ms-settings:windowsupdate",
       "update windows check download patch"},
      {"Device Manager", "Hardware devices, drivers", "devmgmt.msc",
       "device manager drivers hardware"},
      {"Disk Management", "Partitions, volumes", "diskmgmt.msc",
       "disk management partition format volume"},
      {"Event Viewer", "System logs, errors", "eventvwr.msc", "event viewer logs errors system"},
      {"Services", "Windows services", "services.msc", "services background process daemon"},
      {"Control Panel", "Classic Windows settings", "control", "control panel classic settings"},
      {"Environment Variables", "System environment variables, PATH",
       "rundll32.exe sysdm.cpl,EditEnvironmentVariables", "environment variables path env system"},
  };
  return pages;
}

namespace {

struct LoweredPage {
  std::string name, desc, keywords;
};

const std::vector<LoweredPage>& loweredPages() {
  static const std::vector<LoweredPage> lowered = [] {
    std::vector<LoweredPage> v;
    for (const auto& p : winSettingPages())
      v.push_back({lowerKeepingInvalid(p.name), lowerKeepingInvalid(p.desc),
                   lowerKeepingInvalid(p.keywords)});
    return v;
  }();
  return lowered;
}

std::vector<std::string_view> splitUnicodeSpace(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    size_t j = i;
    char32_t cp = utf8::decode(s, j);
    bool space = !(cp == 0xFFFD && j == i + 1) && isUnicodeSpace(cp);
    if (space) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i = j;
  }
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
  const auto& low = loweredPages();
  std::vector<std::pair<int, size_t>> scored;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (offered && !offered(pages[i].target)) continue;
    const auto& lp = low[i];
    int score;
    if (lp.name.starts_with(q)) score = 0;
    else if (lp.name.find(q) != std::string::npos) score = 1;
    else {
      bool all = true;
      for (auto w : words) {
        if (lp.keywords.find(w) == std::string::npos && lp.name.find(w) == std::string::npos &&
            lp.desc.find(w) == std::string::npos) {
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
    out.push_back(
        {p.name, p.desc, std::string("winsetting:") + p.target, "settings", "system", "", ""});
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
