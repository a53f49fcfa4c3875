#pragma once
// Threads: any; opening is serialised process-wide. Absent: null when no X server answers.
// Every Xlib connection of the program is opened here: XOpenDisplay reads the X authority file
// through libXau, whose result lives in a static buffer, so two threads opening at once race.
// Xlib's own locking is switched on before the first connection.
// Xlib.h spells it so:
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
typedef struct _XDisplay Display;

namespace tulvo::os {

/// XOpenDisplay under one process-wide lock; `name` null means $DISPLAY.
Display* openX11Display(const char* name = nullptr);

/// From now on the errors of `d` are kept for `takeX11Error` and never reach a process-wide
/// handler, whatever handler is installed: GTK swaps its own in and out around each error trap
/// on its thread, and that one drops errors of connections GTK did not open, so a refused
/// request could pass for done (or, with Xlib's default handler back, end the process).
void keepX11Errors(Display* d);
/// The code of the last error on `d` since the previous call (0: none), and forgets it.
int takeX11Error(Display* d);
/// XCloseDisplay, forgetting what was kept for `d`.
void closeX11Display(Display* d);

}  // namespace tulvo::os
