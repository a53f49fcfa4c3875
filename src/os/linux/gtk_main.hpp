#pragma once
// The GTK main loop of the window shell. GTK objects (windows, the clipboard, the tray) are
// touched only on the thread that runs it; other threads hand work over with runOnGtkMain.
#include <chrono>
#include <functional>

namespace tulvo::os {

/// Called once by the window shell on the thread that initialised GTK and runs its loop.
void markGtkMainThread();
/// True once the window shell runs GTK (never in serve mode).
bool gtkAvailable();
bool onGtkMainThread();
/// Runs `fn` on the main loop: at once when called there, else queued at high priority.
void runOnGtkMain(std::function<void()> fn);
/// Runs `fn` on the main loop and waits up to `timeout` for it to finish. False on a time-out
/// (the call may still run later) or without GTK. Never call it from the main loop with work
/// that waits for the main loop.
bool runOnGtkMainAndWait(std::function<void()> fn, std::chrono::milliseconds timeout);

}  // namespace tulvo::os
