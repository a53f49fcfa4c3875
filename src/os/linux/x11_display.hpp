#pragma once
// Threads: any; opening is serialised process-wide. Absent: null when no X server answers.
// Every Xlib connection of the program is opened here: XOpenDisplay reads the X authority file
// through libXau, whose result lives in a static buffer, so two threads opening at once race.
// Xlib's own locking is switched on before the first connection.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier): Xlib.h spells it so

namespace tulvo::os {

/// XOpenDisplay under one process-wide lock; `name` null means $DISPLAY.
Display* openX11Display(const char* name = nullptr);

}  // namespace tulvo::os
