#pragma once
// Without a WebView2 runtime the page is served on loopback and shown in an app window of an
// installed Chromium-family browser (its own profile folder, so it is a process of its own
// whose windows can be found, shown and hidden), else in the default browser.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tulvo::win {

struct BrowserLookup {
  /// The value of TULVO_BROWSER: a browser program to use, or "none" for no browser at all.
  std::string override;
  /// The default value of an App Paths key ("msedge.exe" ...) under HKCU, then HKLM.
  std::function<std::optional<std::string>(const std::string& exeName)> appPath;
  /// Install folders the browsers use when App Paths has no entry.
  std::vector<std::string> knownPaths;
  std::function<bool(const std::string&)> isFile;
};

/// The lookup of this machine: the environment, the registry and the usual install folders.
BrowserLookup systemBrowserLookup();

/// The app-window browser to start, or empty when there is none (or "none" was asked for).
std::string findAppBrowser(const BrowserLookup& lookup);

/// The command line that shows `url` as an app window with its own profile folder.
std::vector<std::string> appBrowserCommand(const std::string& browser, const std::string& url,
                                           const std::filesystem::path& profileDir);

/// The text of a command for the log: the serve token is replaced, it never lands in a file.
std::string redactToken(std::string text, const std::string& token);

/// A started browser and its top-level windows.
class BrowserWindow {
 public:
  BrowserWindow(std::vector<std::string> command) : command_(std::move(command)) {}
  ~BrowserWindow();
  /// Starts the browser when it is not running (again, after the user closed it); then shows,
  /// raises and focuses its window.
  bool show();
  void hide();
  void setTopmost(bool on);
  /// Whether the process still runs.
  bool running() const;
  /// Whether one of its windows is on screen (not hidden, not minimised).
  bool visible() const;

 private:
  std::vector<HWND> windows() const;
  std::vector<std::string> command_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

/// Brings a window of ours to the foreground with the keyboard: the foreground lock lets a
/// process that just got input (the hot key) do so; otherwise the input of the foreground
/// thread is joined for the moment of the switch.
void bringToFront(HWND w);

}  // namespace tulvo::win
