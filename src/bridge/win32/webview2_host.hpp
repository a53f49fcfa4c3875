#pragma once
// The page inside the host window on the installed WebView2 runtime: found from the registry,
// created through the runtime's own DLL, the page served from memory under a made-up https
// origin, web messages in, PostWebMessageAsString out. Everything runs on the window's thread.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <unknwn.h>
// clang-format on

#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tulvo::wv2 {
struct Environment;
struct Controller;
struct WebView;
}  // namespace tulvo::wv2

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
  /// An error when the runtime or its entry point is missing or refuses to start. Every later
  /// failure before the page has loaded goes to `onFailed`, once; the web view then stays
  /// hidden and answers nothing. Failures after that are logged.
  /// `fixedVersion`: the DLL is a fixed-version runtime's rather than the installed one's.
  Status start(HWND parent, const std::wstring& clientDll, const std::wstring& userDataFolder,
               Callbacks cb, bool fixedVersion = false);
  bool ready() const { return controller_ != nullptr && !gaveUp_; }
  /// Whether our page has loaded (and so is what the window shows).
  bool shown() const { return shown_; }
  /// Gives up on a web view whose page has not loaded (a runtime that never answers).
  void abandonUnlessShown(const std::string& why);
  /// Fits the web view to the parent's client area less `border` pixels on every side.
  void resize(int border);
  void moved();
  void setVisible(bool on);
  void focus();
  void post(const std::string& text);
  void execute(const std::string& script);

 private:
  template <class H>
  IUnknown* handler(const GUID& iid, typename H::Fn fn);
  void failed(const std::string& why);
  HRESULT onEnvironment(HRESULT hr, wv2::Environment* env);
  HRESULT onController(HRESULT hr, wv2::Controller* c);
  Status setUp();
  Status clearBackground();
  Status applySettings(wv2::WebView* w);
  Status guardNavigation(wv2::WebView* w);
  Status takeMessages(wv2::WebView* w);
  Status servePage(wv2::WebView* w);
  Status showPage(wv2::WebView* w);
  HRESULT bounds();
  void* env_ = nullptr;  // wv2::Environment*
  void* controller_ = nullptr;  // wv2::Controller*
  void* view_ = nullptr;  // wv2::WebView*
  HWND parent_ = nullptr;
  Callbacks cb_;
  int border_ = 0;
  bool shown_ = false, gaveUp_ = false;
};

}  // namespace tulvo::win
