#include "bridge/win32/webview2_host.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "bridge/page_assets.hpp"
#include "bridge/shell_script.hpp"
#include "bridge/win32/webview2_abi.hpp"
#include "bridge/win32/webview2_handler.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::win {

using os::narrow;
using os::widen;

namespace {

#if defined(__aarch64__)
constexpr const wchar_t* kArch = L"arm64";
#elif defined(__x86_64__)
constexpr const wchar_t* kArch = L"x64";
#else
constexpr const wchar_t* kArch = L"x86";
#endif

// A string WebView2 allocated: freed with CoTaskMemFree.
std::string takeString(LPWSTR s) {
  if (!s) return {};
  std::string out = narrow(s);
  CoTaskMemFree(s);
  return out;
}

bool ourPage(const std::string& uri) { return startsWith(uri, narrow(kPageOrigin) + "/"); }

void openInBrowser(const std::string& uri) {
  if (!istartsWith(uri, "http://") && !istartsWith(uri, "https://")) return;
  ShellExecuteW(nullptr, L"open", widen(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// How the page asks this shell to start a window move.
constexpr const char* kStartDrag = "window.chrome.webview.postMessage({ drag: 'move' });";

using EnvCompleted = wv2::Handler<HRESULT, wv2::Environment*>;
using ControllerCompleted = wv2::Handler<HRESULT, wv2::Controller*>;
using MessageHandler = wv2::Handler<wv2::WebView*, wv2::WebMessageArgs*>;
using NavigationHandler = wv2::Handler<wv2::WebView*, wv2::NavigationStartingArgs*>;
using CompletedHandler = wv2::Handler<wv2::WebView*, wv2::NavigationCompletedArgs*>;
using NewWindowHandler = wv2::Handler<wv2::WebView*, wv2::NewWindowArgs*>;
using ResourceHandler = wv2::Handler<wv2::WebView*, wv2::ResourceRequestedArgs*>;
using FailedHandler = wv2::Handler<wv2::WebView*, wv2::ProcessFailedArgs*>;
using ScriptCompleted = wv2::Handler<HRESULT, LPCWSTR>;

// The runtime's entry point (what the SDK's loader calls); the DLL stays loaded for good.
using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*, IUnknown*);

}  // namespace

RuntimeProbe systemRuntimeProbe() {
  RuntimeProbe p;
  p.readString = [](HKEY root, const std::wstring& key,
                    const wchar_t* value) -> std::optional<std::wstring> {
    wchar_t buf[MAX_PATH * 2];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, buf,
                     &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(buf);
  };
  wchar_t fixed[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed,
                                    DWORD(std::size(fixed)));
  if (n && n < std::size(fixed)) p.fixedFolder = std::wstring(fixed, n);
  p.isFile = [](const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  };
  return p;
}

Result<std::wstring> findWebView2Client(const RuntimeProbe& probe) {
  // A fixed-version runtime named the way the SDK's loader honours it.
  if (probe.fixedFolder && !probe.fixedFolder->empty()) {
    std::wstring dll =
        *probe.fixedFolder + L"\\EBWebView\\" + kArch + L"\\EmbeddedBrowserWebView.dll";
    if (probe.isFile(dll)) return dll;
    return fail("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER holds no WebView2 runtime");
  }
  for (const wchar_t* channel : wv2::kChannelKeys) {
    std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      auto folder = probe.readString(root, key, L"EBWebView");
      if (!folder || folder->empty()) continue;
      std::wstring dir = *folder;
      while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
      std::wstring dll = dir + L"\\EBWebView\\" + kArch + L"\\EmbeddedBrowserWebView.dll";
      // An install of another architecture only: its registry entry is no runtime for us.
      if (probe.isFile(dll)) return dll;
    }
  }
  return fail("no WebView2 runtime installed");
}

WebViewHost::~WebViewHost() {
  if (auto* c = static_cast<wv2::Controller*>(controller_)) {
    c->v->Close(c);
    c->v->Release(c);
  }
  if (auto* w = static_cast<wv2::WebView*>(view_)) w->v->Release(w);
  if (auto* e = static_cast<wv2::Environment*>(env_)) e->v->Release(e);
}

namespace {

Status checked(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return ok();
  return fail(strformat("WebView2 %s failed (0x%08lX)", what, (unsigned long)hr));
}

}  // namespace

void WebViewHost::failed(const std::string& why) {
  if (shown_ || gaveUp_) {
    writeLog(kError, "shell: WebView2: %s", why.c_str());
    return;
  }
  // Nothing of ours is on screen yet: the page goes to the browser instead, and this web view
  // stays out of sight whatever it does later.
  gaveUp_ = true;
  if (auto* c = static_cast<wv2::Controller*>(controller_)) c->v->put_IsVisible(c, FALSE);
  if (cb_.onFailed) cb_.onFailed(why);
}

void WebViewHost::abandonUnlessShown(const std::string& why) {
  if (!shown_) failed(why);
}

template <class H>
IUnknown* WebViewHost::handler(const GUID& iid, typename H::Fn fn) {
  return H::make(iid, std::move(fn), [this](const std::string& why) { failed(why); });
}

Status WebViewHost::start(HWND parent, const std::wstring& clientDll,
                          const std::wstring& userDataFolder, Callbacks cb, bool fixedVersion) {
  parent_ = parent;
  cb_ = std::move(cb);
  HMODULE dll = LoadLibraryW(clientDll.c_str());
  if (!dll) return fail(os::win32Error("cannot load the WebView2 runtime", GetLastError()));
  auto create = reinterpret_cast<CreateInternal>(
      reinterpret_cast<void*>(GetProcAddress(dll, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return fail("the WebView2 runtime lacks its environment entry point");
  IUnknown* envDone = handler<EnvCompleted>(
      wv2::kIidEnvironmentCompleted,
      [this](HRESULT hr, wv2::Environment* env) { return onEnvironment(hr, env); });
  HRESULT hr = create(true, fixedVersion ? 1 : 0, userDataFolder.c_str(), nullptr, envDone);
  envDone->Release();
  return checked(hr, "environment creation");
}

HRESULT WebViewHost::onEnvironment(HRESULT hr, wv2::Environment* env) {
  if (gaveUp_) return S_OK;
  if (FAILED(hr) || !env) {
    failed(strformat("WebView2 environment failed (0x%08lX)", (unsigned long)hr));
    return S_OK;
  }
  env->v->AddRef(env);
  env_ = env;
  IUnknown* ctlDone = handler<ControllerCompleted>(
      wv2::kIidControllerCompleted,
      [this](HRESULT hr2, wv2::Controller* c) { return onController(hr2, c); });
  HRESULT r = env->v->CreateCoreWebView2Controller(env, parent_, ctlDone);
  ctlDone->Release();
  if (auto st = checked(r, "controller creation"); !st) failed(st.error());
  return S_OK;
}

HRESULT WebViewHost::onController(HRESULT hr, wv2::Controller* c) {
  if (gaveUp_) return S_OK;
  if (FAILED(hr) || !c) {
    failed(strformat("WebView2 controller failed (0x%08lX)", (unsigned long)hr));
    return S_OK;
  }
  c->v->AddRef(c);
  controller_ = c;
  if (auto st = setUp(); !st) failed(st.error());
  return S_OK;
}

// The page's background is clear from its first frame: the colour lives on the second
// controller interface, asked for rather than assumed (an older runtime's controller has none).
Status WebViewHost::clearBackground() {
  auto* c = static_cast<wv2::Controller*>(controller_);
  wv2::Controller* c2 = nullptr;
  if (FAILED(c->v->QueryInterface(c, wv2::kIidController2, reinterpret_cast<void**>(&c2))) || !c2)
    return ok();
  HRESULT hr = c2->v->put_DefaultBackgroundColor(c2, wv2::Color{0, 0, 0, 0});
  c2->v->Release(c2);
  return checked(hr, "put_DefaultBackgroundColor");
}

Status WebViewHost::setUp() {
  auto* c = static_cast<wv2::Controller*>(controller_);
  if (auto st = clearBackground(); !st) return st;
  wv2::WebView* w = nullptr;
  if (auto st = checked(c->v->get_CoreWebView2(c, &w), "get_CoreWebView2"); !st) return st;
  if (!w) return fail("WebView2 gave no web view");
  view_ = w;
  for (auto step : {&WebViewHost::applySettings, &WebViewHost::guardNavigation,
                    &WebViewHost::takeMessages, &WebViewHost::servePage})
    if (auto st = (this->*step)(w); !st) return st;
  return showPage(w);
}

Status WebViewHost::applySettings(wv2::WebView* w) {
  wv2::Settings* s = nullptr;
  if (auto st = checked(w->v->get_Settings(w, &s), "get_Settings"); !st) return st;
  if (!s) return fail("WebView2 gave no settings");
#ifdef NDEBUG
  BOOL tools = GetEnvironmentVariableW(L"TULVO_DEVTOOLS", nullptr, 0) > 0;
#else
  BOOL tools = TRUE;
#endif
  Status st = checked(s->v->put_AreDevToolsEnabled(s, tools), "put_AreDevToolsEnabled");
  if (st)
    st = checked(s->v->put_AreDefaultContextMenusEnabled(s, tools),
                 "put_AreDefaultContextMenusEnabled");
  if (st) st = checked(s->v->put_IsStatusBarEnabled(s, FALSE), "put_IsStatusBarEnabled");
  if (st) st = checked(s->v->put_IsZoomControlEnabled(s, FALSE), "put_IsZoomControlEnabled");
  wv2::Settings* s3 = nullptr;
  if (st && SUCCEEDED(s->v->QueryInterface(s, wv2::kIidSettings3, reinterpret_cast<void**>(&s3))) &&
      s3) {
    st = checked(s3->v->put_AreBrowserAcceleratorKeysEnabled(s3, tools),
                 "put_AreBrowserAcceleratorKeysEnabled");
    s3->v->Release(s3);
  }
  s->v->Release(s);
  return st;
}

// Only our page is shown: the message port is reachable from whatever the view shows.
Status WebViewHost::guardNavigation(wv2::WebView* w) {
  auto guard = [this](bool mainFrame) {
    return [this, mainFrame](wv2::WebView*, wv2::NavigationStartingArgs* a) {
      LPWSTR uri = nullptr;
      a->v->get_Uri(a, &uri);
      std::string u = takeString(uri);
      if (ourPage(u) || u == "about:blank") {
        if (mainFrame && cb_.onNewDocument && !gaveUp_) cb_.onNewDocument();
        return S_OK;
      }
      a->v->put_Cancel(a, TRUE);
      openInBrowser(u);
      return S_OK;
    };
  };
  wv2::Token token{};
  IUnknown* nav = handler<NavigationHandler>(wv2::kIidNavigationStarting, guard(true));
  HRESULT hr = w->v->add_NavigationStarting(w, nav, &token);
  nav->Release();
  if (auto st = checked(hr, "add_NavigationStarting"); !st) return st;
  IUnknown* frameNav = handler<NavigationHandler>(wv2::kIidNavigationStarting, guard(false));
  hr = w->v->add_FrameNavigationStarting(w, frameNav, &token);
  frameNav->Release();
  if (auto st = checked(hr, "add_FrameNavigationStarting"); !st) return st;
  IUnknown* popup = handler<NewWindowHandler>(wv2::kIidNewWindowRequested,
                                              [](wv2::WebView*, wv2::NewWindowArgs* a) {
                                                LPWSTR uri = nullptr;
                                                a->v->get_Uri(a, &uri);
                                                a->v->put_Handled(a, TRUE);
                                                openInBrowser(takeString(uri));
                                                return S_OK;
                                              });
  hr = w->v->add_NewWindowRequested(w, popup, &token);
  popup->Release();
  return checked(hr, "add_NewWindowRequested");
}

// The page's calls, its load, and the death of its processes.
Status WebViewHost::takeMessages(wv2::WebView* w) {
  wv2::Token token{};
  IUnknown* msg = handler<MessageHandler>(
      wv2::kIidWebMessageReceived, [this](wv2::WebView*, wv2::WebMessageArgs* a) {
        LPWSTR src = nullptr, json = nullptr;
        a->v->get_Source(a, &src);
        if (!ourPage(takeString(src))) {
          writeLog(kError, "shell: call from a foreign page refused");
          return S_OK;
        }
        if (SUCCEEDED(a->v->get_WebMessageAsJson(a, &json)) && cb_.onMessage && !gaveUp_)
          cb_.onMessage(takeString(json));
        return S_OK;
      });
  HRESULT hr = w->v->add_WebMessageReceived(w, msg, &token);
  msg->Release();
  if (auto st = checked(hr, "add_WebMessageReceived"); !st) return st;

  IUnknown* done = handler<CompletedHandler>(
      wv2::kIidNavigationCompleted, [this](wv2::WebView*, wv2::NavigationCompletedArgs* a) {
        BOOL success = FALSE;
        a->v->get_IsSuccess(a, &success);
        if (gaveUp_) return S_OK;
        if (!success) {
          failed("the page did not load");
          return S_OK;
        }
        shown_ = true;
        if (cb_.onPageLoaded) cb_.onPageLoaded();
        return S_OK;
      });
  hr = w->v->add_NavigationCompleted(w, done, &token);
  done->Release();
  if (auto st = checked(hr, "add_NavigationCompleted"); !st) return st;

  // A page whose renderer died is loaded again; without the browser process there is no web
  // view any more, and the fallback takes over.
  IUnknown* crash = handler<FailedHandler>(
      wv2::kIidProcessFailed, [this](wv2::WebView* wv, wv2::ProcessFailedArgs* a) {
        int kind = -1;
        a->v->get_ProcessFailedKind(a, &kind);
        writeLog(kError, "shell: WebView2 process failed (kind %d)", kind);
        if (kind == wv2::kBrowserProcessExited) {
          if (cb_.onFailed) cb_.onFailed("the WebView2 browser process ended");
        } else if (kind == wv2::kRenderProcessExited || kind == wv2::kRenderProcessUnresponsive) {
          if (auto st = checked(wv->v->Reload(wv), "Reload"); !st)
            writeLog(kError, "shell: %s", st.error().c_str());
        }
        return S_OK;
      });
  hr = w->v->add_ProcessFailed(w, crash, &token);
  crash->Release();
  return checked(hr, "add_ProcessFailed");
}

// The page files come from memory, never from disk or the network.
Status WebViewHost::servePage(wv2::WebView* w) {
  std::wstring filter = std::wstring(kPageOrigin) + L"/*";
  if (auto st =
          checked(w->v->AddWebResourceRequestedFilter(w, filter.c_str(), wv2::kResourceContextAll),
                  "AddWebResourceRequestedFilter");
      !st)
    return st;
  IUnknown* res = handler<ResourceHandler>(
      wv2::kIidWebResourceRequested, [this](wv2::WebView*, wv2::ResourceRequestedArgs* a) {
        wv2::ResourceRequest* req = nullptr;
        if (FAILED(a->v->get_Request(a, &req)) || !req) return S_OK;
        LPWSTR uri = nullptr;
        req->v->get_Uri(req, &uri);
        req->v->Release(req);
        std::string path = takeString(uri).substr(narrow(kPageOrigin).size());
        if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
        const PageAsset* asset = findPageAsset(path.empty() ? "/" : path);
        auto* env = static_cast<wv2::Environment*>(env_);
        IStream* body = asset ? SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->data.data()),
                                                  UINT(asset->data.size()))
                              : SHCreateMemStream(nullptr, 0);
        std::wstring headers =
            asset ? L"Content-Type: " + widen(asset->mime) + L"\r\nX-Content-Type-Options: nosniff"
                  : L"Content-Type: text/plain";
        wv2::ResourceResponse* resp = nullptr;
        HRESULT hr = env->v->CreateWebResourceResponse(
            env, body, asset ? 200 : 404, asset ? L"OK" : L"Not Found", headers.c_str(), &resp);
        if (SUCCEEDED(hr) && resp) {
          hr = a->v->put_Response(a, resp);
          resp->v->Release(resp);
        }
        if (body) body->Release();
        if (FAILED(hr))
          failed(strformat("serving %s failed (0x%08lX)", path.c_str(), (unsigned long)hr));
        return S_OK;
      });
  wv2::Token token{};
  HRESULT hr = w->v->add_WebResourceRequested(w, res, &token);
  res->Release();
  return checked(hr, "add_WebResourceRequested");
}

Status WebViewHost::showPage(wv2::WebView* w) {
  IUnknown* added =
      handler<ScriptCompleted>(wv2::kIidAddScriptCompleted, [this](HRESULT hr, LPCWSTR) {
        if (auto st = checked(hr, "the shell script"); !st) failed(st.error());
        return S_OK;
      });
  HRESULT hr =
      w->v->AddScriptToExecuteOnDocumentCreated(w, widen(shellScript(kStartDrag)).c_str(), added);
  added->Release();
  if (auto st = checked(hr, "AddScriptToExecuteOnDocumentCreated"); !st) return st;
  if (auto st = checked(bounds(), "put_Bounds"); !st) return st;
  std::wstring start = std::wstring(kPageOrigin) + L"/index.html";
  return checked(w->v->Navigate(w, start.c_str()), "Navigate");
}

// The web view leaves a band of the window free on every side: the window's own hit test
// answers there, so its edges resize it with the page in place.
HRESULT WebViewHost::bounds() {
  auto* c = static_cast<wv2::Controller*>(controller_);
  if (!c) return S_OK;
  RECT r;
  GetClientRect(parent_, &r);
  InflateRect(&r, -border_, -border_);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return c->v->put_Bounds(c, r);
}

void WebViewHost::resize(int border) {
  border_ = border;
  if (auto st = checked(bounds(), "put_Bounds"); !st) failed(st.error());
}

void WebViewHost::moved() {
  if (auto* c = static_cast<wv2::Controller*>(controller_))
    if (auto st = checked(c->v->NotifyParentWindowPositionChanged(c),
                          "NotifyParentWindowPositionChanged");
        !st)
      failed(st.error());
}

void WebViewHost::setVisible(bool on) {
  if (gaveUp_) return;
  if (auto* c = static_cast<wv2::Controller*>(controller_))
    if (auto st = checked(c->v->put_IsVisible(c, on), "put_IsVisible"); !st) failed(st.error());
}

void WebViewHost::focus() {
  if (gaveUp_) return;
  if (auto* c = static_cast<wv2::Controller*>(controller_))
    if (auto st = checked(c->v->MoveFocus(c, wv2::kMoveFocusProgrammatic), "MoveFocus"); !st)
      failed(st.error());
  execute("window.__tulvoFocusSearch&&window.__tulvoFocusSearch();");
}

void WebViewHost::post(const std::string& text) {
  if (gaveUp_) return;
  if (auto* w = static_cast<wv2::WebView*>(view_))
    if (auto st =
            checked(w->v->PostWebMessageAsString(w, widen(text).c_str()), "PostWebMessageAsString");
        !st)
      failed(st.error());
}

void WebViewHost::execute(const std::string& script) {
  auto* w = static_cast<wv2::WebView*>(view_);
  if (!w || gaveUp_) return;
  IUnknown* done = handler<ScriptCompleted>(wv2::kIidExecuteScriptCompleted,
                                            [](HRESULT, LPCWSTR) { return S_OK; });
  HRESULT hr = w->v->ExecuteScript(w, widen(script).c_str(), done);
  done->Release();
  if (auto st = checked(hr, "ExecuteScript"); !st) failed(st.error());
}

}  // namespace tulvo::win
