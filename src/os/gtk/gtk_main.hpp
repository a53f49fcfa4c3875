#pragma once
// The GTK main loop of the window shell. GTK objects (windows, the clipboard, the tray) are
// touched only on the thread that runs it; other threads hand work over with runOnGtkMain.
#include <chrono>
#include <functional>

namespace tulvo::os {

/// Called by the window shell before it initialises GTK: from then on GTK is the shell's.
/// False when GTK already runs on a thread of its own (then the shell must not start).
bool claimGtkForShell();
/// Called on the thread that initialised GTK and runs its loop.
void markGtkMainThread();
/// True when GTK runs: the window shell's, or (serve mode on a desktop) a thread of its own,
/// started by the first call. False without a display.
bool gtkAvailable();
bool onGtkMainThread();
/// Runs `fn` on the main loop: at once when called there, else queued at high priority.
void runOnGtkMain(std::function<void()> fn);
/// Runs `fn` on the main loop and waits up to `timeout` for it to finish. False on a time-out
/// (the call may still run later) or without GTK. Never call it from the main loop with work
/// that waits for the main loop.
bool runOnGtkMainAndWait(std::function<void()> fn, std::chrono::milliseconds timeout);

}  // namespace tulvo::os
