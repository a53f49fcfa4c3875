#pragma once
// The page inside the host window on the installed WebView2 runtime: found from the registry,
// created through the runtime's own DLL, the page served from memory under a made-up https
// origin, web messages in, PostWebMessageAsString out. Everything runs on the window's thread.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tulvo::win {

/// Where the runtime lookup reads: a REG_SZ value under HKLM or HKCU, and file existence.
struct RuntimeProbe {
  std::function<std::optional<std::wstring>(HKEY root, const std::wstring& key,
                                            const wchar_t* value)>
      readString;
  std::function<bool(const std::wstring& path)> isFile;
  std::optional<std::wstring> fixedFolder;  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, when set
};
RuntimeProbe systemRuntimeProbe();

/// EmbeddedBrowserWebView.dll of the fixed-version runtime named by the environment, else of the
/// installed Evergreen runtime for this process's architecture: the channels stable to canary, each
/// per machine then per user; a registry entry whose folder lacks our architecture's DLL is
/// skipped. An error says nothing was found.
Result<std::wstring> findWebView2Client(const RuntimeProbe& probe);

/// The origin the page is served from; only documents of it may call the back end.
inline constexpr const wchar_t* kPageOrigin = L"https://tulvo.localhost";

class WebViewHost {
 public:
  struct Callbacks {
    std::function<void(const std::string& json)> onMessage;  // a message of our page, as JSON
    std::function<void()> onNewDocument;  // our page starts loading again: a new page to App
    std::function<void()> onPageLoaded;
    std::function<void(const std::string& error)> onFailed;  // creation failed after start()
  };
  WebViewHost() = default;
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  /// Starts creating the web view in `parent` (completion comes through the message loop).
  /// An error when the runtime or its entry point is missing.
  /// `fixedVersion`: the DLL is a fixed-version runtime's rather than the installed one's.
  Status start(HWND parent, const std::wstring& clientDll, const std::wstring& userDataFolder,
               Callbacks cb, bool fixedVersion = false);
  bool ready() const { return controller_ != nullptr; }
  void resize(const RECT& client);
  void moved();
  void setVisible(bool on);
  void focus();
  void post(const std::string& text);
  void execute(const std::string& script);

 private:
  void setUp();
  void* env_ = nullptr;  // wv2::Environment*
  void* controller_ = nullptr;  // wv2::Controller*
  void* view_ = nullptr;  // wv2::WebView*
  HWND parent_ = nullptr;
  Callbacks cb_;
};

}  // namespace tulvo::win
