#pragma once
// The desktop window shell (GTK + WebKitGTK).
#include "app/app.hpp"
#include "core/result.hpp"

namespace tulvo {

/// Opens the launcher window and runs the GTK main loop until the app quits. Answers an error
/// when the window cannot be created (the caller then falls back to serve mode).
Status runGtkShell(App& app, int argc, char** argv);

}  // namespace tulvo
