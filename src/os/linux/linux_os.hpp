#pragma once
// Factories of the Linux capabilities (one per file in this folder).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/os.hpp"

namespace tulvo::os {

std::shared_ptr<HttpClient> makeCurlHttpClient();
std::shared_ptr<Spawn> makeLinuxSpawn();
/// `home` and `user` default to $HOME and the current user (for the index roots).
std::shared_ptr<Drives> makeLinuxDrives(std::filesystem::path mountsFile = "/proc/self/mounts",
                                        std::filesystem::path home = {}, std::string user = {});
/// Key from the Secret Service when reachable, else a 0600 key file at `keyFile`.
std::shared_ptr<Secrets> makeLinuxSecrets(std::filesystem::path keyFile);
/// An XDG autostart entry in `autostartDir` (normally $XDG_CONFIG_HOME/autostart).
std::shared_ptr<Autostart> makeXdgAutostart(std::filesystem::path autostartDir);
/// A "<scheme>.desktop" handler of x-scheme-handler/<scheme> in `applicationsDir` (normally
/// $XDG_DATA_HOME/applications), made the user's default in `configDir`/mimeapps.list and
/// announced to the desktop's MIME cache (update-desktop-database, when installed).
std::shared_ptr<UrlScheme> makeXdgUrlScheme(std::filesystem::path applicationsDir,
                                            std::filesystem::path configDir,
                                            std::shared_ptr<Spawn> spawn);
/// $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path xdgDataHome();
std::shared_ptr<SingleInstance> makeLinuxSingleInstance();
/// XGrabKey on the root window of $DISPLAY, through a connection of its own.
std::shared_ptr<Hotkeys> makeX11Hotkeys();
/// The tray icon, the clipboard and the countdown strip of the desktop module
/// (desktop_module.hpp), which the first call with a display loads.
std::shared_ptr<Tray> makeLinuxTray();
std::shared_ptr<Clipboard> makeLinuxClipboard();
/// libnotify notifications under the application name "Tulvo"; the X display bell.
std::shared_ptr<Notifier> makeLinuxNotifier();
std::shared_ptr<OverlayWindow> makeLinuxOverlayWindow();
/// Where programs are looked for (defaultLinuxAppDirs() reads XDG variables and HOME).
struct LinuxAppDirs {
  std::vector<std::filesystem::path> applicationDirs, desktopDirs, programDirs;
};
LinuxAppDirs defaultLinuxAppDirs();
std::shared_ptr<AppSources> makeLinuxAppSources(LinuxAppDirs dirs = defaultLinuxAppDirs());
/// Icon theme folders (…/icons per XDG data dir, ~/.icons, pixmaps), in lookup order.
std::vector<std::filesystem::path> defaultIconDirs();
/// The image file of a theme icon name (or an absolute path), 48 px preferred; empty when none.
std::filesystem::path findThemeIconFile(const std::string& icon,
                                        const std::vector<std::filesystem::path>& baseDirs);
std::shared_ptr<Icons> makeLinuxIcons(
    std::vector<std::filesystem::path> baseDirs = defaultIconDirs());
std::shared_ptr<DirReader> makeLinuxDirReader();
/// Colour picking on $DISPLAY (a connection per pick); an error on Wayland or without a display.
std::shared_ptr<Screen> makeX11Screen();

std::shared_ptr<Network> makeLinuxNetwork();
std::shared_ptr<SystemInfo> makeLinuxSystemInfo();
/// XDG autostart entries: the user's folder (normally $XDG_CONFIG_HOME/autostart) over the
/// system's folders.
std::shared_ptr<StartupPrograms> makeXdgStartupPrograms(
    std::filesystem::path userDir, std::vector<std::filesystem::path> systemDirs);
/// $XDG_CONFIG_DIRS (or /etc/xdg), each with "autostart".
std::vector<std::filesystem::path> xdgSystemAutostartDirs();
/// systemd service units through `systemctl`.
std::shared_ptr<Services> makeSystemdServices(std::shared_ptr<Spawn> spawn);
std::shared_ptr<Processes> makeLinuxProcesses();
/// EWMH windows on $DISPLAY; "not available on this desktop" on Wayland or without a display.
std::shared_ptr<Windows> makeX11Windows();
/// ddcutil for external monitors, else the first panel of `backlightDir` through logind. The
/// monitors ddcutil found are kept until the connectors under `drmDir` change.
std::shared_ptr<Displays> makeLinuxDisplays(
    std::shared_ptr<Spawn> spawn, std::filesystem::path backlightDir = "/sys/class/backlight",
    std::filesystem::path drmDir = "/sys/class/drm");
/// The X11 root window; the portal or an installed screenshot tool for regions.
std::shared_ptr<ScreenCapture> makeLinuxScreenCapture(std::shared_ptr<Spawn> spawn);
/// pactl, else wpctl, run through `spawn`.
std::shared_ptr<Volume> makeLinuxVolume(std::shared_ptr<Spawn> spawn);
/// NetworkManager's radio switch, through nmcli run by `spawn`.
std::shared_ptr<WifiRadio> makeNmcliWifi(std::shared_ptr<Spawn> spawn);
/// The batteries under the power-supply class folder.
std::shared_ptr<Battery> makeSysfsBattery(std::filesystem::path root = "/sys/class/power_supply");
/// ICMP echo over a datagram socket (net.ipv4.ping_group_range), else, with `allowRaw` and the
/// right to open one, a raw socket.
std::shared_ptr<Pinger> makeLinuxPinger(bool allowRaw = true);

/// $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path xdgConfigHome();

}  // namespace tulvo::os
