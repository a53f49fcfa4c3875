#pragma once
// Factories of the GTK capabilities, made inside the desktop module (desktop_capabilities.cpp
// hands them to the executable).
#include <memory>

#include "os/clipboard.hpp"
#include "os/overlay_window.hpp"
#include "os/tray.hpp"

namespace tulvo::os {

/// The desktop clipboard on the GTK main loop.
std::shared_ptr<Clipboard> makeGtkClipboard();
/// An AppIndicator (StatusNotifier) icon on the GTK main loop.
std::shared_ptr<Tray> makeAppIndicatorTray();
/// The countdown overlay window.
std::shared_ptr<OverlayWindow> makeGtkOverlayWindow();

}  // namespace tulvo::os
