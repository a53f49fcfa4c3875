#pragma once
// The desktop window shell (GTK + WebKitGTK). It lives in the desktop module
// (os/linux/desktop_module.hpp): the program finds its entry by name.
#include "app/app.hpp"
#include "core/result.hpp"

namespace tulvo {

/// Opens the launcher window and runs the GTK main loop until the app quits. Answers an error
/// when the window cannot be created (the caller then falls back to serve mode).
Status runGtkShell(App& app, int argc, char** argv);

/// The module exports a pointer to runGtkShell under this name.
using RunGtkShellFn = Status (*)(App& app, int argc, char** argv);
inline constexpr const char* kRunGtkShellSymbol = "tulvo_run_gtk_shell";

}  // namespace tulvo
