#pragma once
// The Windows desktop shell: the "Tulvo" host window with the page on WebView2, or, without a
// WebView2 runtime, serve mode on loopback with the page in a browser's app window.
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "core/result.hpp"

namespace tulvo {

struct Win32ShellOptions {
  int port = 0;            // serve port of the fallback (0: a free one)
  std::string token;       // serve token of the fallback (empty: a random one)
  std::filesystem::path dataDir;
};

/// Runs the window and its message loop until the app quits. An error when not even the host
/// window can be made (the caller then serves in the browser without a window).
Status runWin32Shell(App& app, const Win32ShellOptions& opts);

}  // namespace tulvo
