#pragma once
// The desktop module, tulvo-desktop.so beside the executable: everything that needs GTK (the
// window shell, the clipboard, the tray, the countdown strip). It is loaded with dlopen the
// first time a window or one of those capabilities is wanted, so serve mode and a start without
// a display never bind GTK and WebKitGTK. The module uses the executable's own symbols (the
// logger, the application object): it carries no copies of their state.
//
// Threads: any thread; the first load happens once, later calls only read.
// Absent: without the module, or when it cannot be loaded, every lookup answers null (the reason
// is in desktopModuleError() and logged once) and the capabilities answer what they answer
// without a display.
#include <filesystem>
#include <memory>
#include <string>

#include "os/clipboard.hpp"
#include "os/overlay_window.hpp"
#include "os/tray.hpp"

namespace tulvo::os {

/// The module's capability factories, found under kDesktopCapabilitiesSymbol.
struct DesktopCapabilities {
  int abi = 0;  // kDesktopAbi of the build that made the module
  std::shared_ptr<Clipboard> (*makeClipboard)() = nullptr;
  std::shared_ptr<Tray> (*makeTray)() = nullptr;
  std::shared_ptr<OverlayWindow> (*makeOverlay)() = nullptr;
};
/// Grows whenever the table or a type it hands over changes shape.
inline constexpr int kDesktopAbi = 1;
inline constexpr const char* kDesktopCapabilitiesSymbol = "tulvo_desktop_capabilities";
inline constexpr const char* kDesktopModuleName = "tulvo-desktop.so";

/// tulvo-desktop.so in the folder of the running executable.
std::filesystem::path desktopModulePath();
/// The address of `name` in the module, loading it on the first call; null when the module is
/// missing, cannot be loaded or lacks the name.
void* desktopModuleSymbol(const char* name);
/// Starts loading the module on a thread of its own, for a caller that will want it soon (the
/// window start, while the rest of the start runs); lookups wait for that load.
void preloadDesktopModule();
/// The capability table, or null (also when it was made by another build).
const DesktopCapabilities* desktopCapabilities();
/// Why the module could not be loaded; empty when it loaded or was never asked for.
std::string desktopModuleError();
/// Whether the session has a display to show windows on ($DISPLAY or $WAYLAND_DISPLAY).
bool haveDesktopDisplay();

}  // namespace tulvo::os
