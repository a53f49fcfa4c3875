#include "bridge/win32/webview2_host.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "bridge/page_assets.hpp"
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

// Runs before the page's own scripts in every document: the drag handle and the focus helper.
constexpr const char* kShellScript = R"JS(
(function () {
  var noDrag = 'input,textarea,select,button,a,[contenteditable],[data-no-drag],[data-tulvo-no-drag]';
  var drag = '[data-drag-region],[data-tulvo-drag]';
  document.addEventListener('mousedown', function (ev) {
    if (ev.button !== 0 || ev.detail > 1) return;
    var t = ev.target;
    if (!(t instanceof Element) || t.closest(noDrag) || !t.closest(drag)) return;
    ev.preventDefault();
    window.chrome.webview.postMessage({ drag: 'move' });
  }, true);
  window.__tulvoFocusSearch = function () {
    var el = document.querySelector('input[aria-label=Search]') ||
             document.querySelector('header input[type=text],input[type=search]');
    if (el && document.activeElement !== el) el.focus();
  };
})();
)JS";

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

Status WebViewHost::start(HWND parent, const std::wstring& clientDll,
                          const std::wstring& userDataFolder, Callbacks cb, bool fixedVersion) {
  parent_ = parent;
  cb_ = std::move(cb);
  HMODULE dll = LoadLibraryW(clientDll.c_str());
  if (!dll) return fail(os::win32Error("cannot load the WebView2 runtime", GetLastError()));
  auto create = reinterpret_cast<CreateInternal>(
      reinterpret_cast<void*>(GetProcAddress(dll, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return fail("the WebView2 runtime lacks its environment entry point");
  // The page's first frame is transparent too, not white.
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"0");
  IUnknown* envDone =
      EnvCompleted::make(wv2::kIidEnvironmentCompleted, [this](HRESULT hr, wv2::Environment* env) {
        if (FAILED(hr) || !env) {
          if (cb_.onFailed)
            cb_.onFailed(strformat("WebView2 environment failed (0x%08lX)", (unsigned long)hr));
          return S_OK;
        }
        env->v->AddRef(env);
        env_ = env;
        IUnknown* ctlDone = ControllerCompleted::make(
            wv2::kIidControllerCompleted, [this](HRESULT hr2, wv2::Controller* c) {
              if (FAILED(hr2) || !c) {
                if (cb_.onFailed)
                  cb_.onFailed(
                      strformat("WebView2 controller failed (0x%08lX)", (unsigned long)hr2));
                return S_OK;
              }
              // The background colour lives on the second controller interface; an older runtime's
              // controller has no such slot, so it is called only on what that query answered.
              wv2::Controller* c2 = nullptr;
              if (SUCCEEDED(c->v->QueryInterface(c, wv2::kIidController2,
                                                 reinterpret_cast<void**>(&c2))) &&
                  c2) {
                wv2::Color clear{0, 0, 0, 0};
                c2->v->put_DefaultBackgroundColor(c2, clear);
                c2->v->Release(c2);
              }
              c->v->AddRef(c);
              controller_ = c;
              setUp();
              return S_OK;
            });
        HRESULT r = env->v->CreateCoreWebView2Controller(env, parent_, ctlDone);
        ctlDone->Release();
        if (FAILED(r) && cb_.onFailed)
          cb_.onFailed(strformat("WebView2 controller refused (0x%08lX)", (unsigned long)r));
        return S_OK;
      });
  HRESULT hr = create(true, fixedVersion ? 1 : 0, userDataFolder.c_str(), nullptr, envDone);
  envDone->Release();
  if (FAILED(hr))
    return fail(strformat("WebView2 environment refused (0x%08lX)", (unsigned long)hr));
  return ok();
}

void WebViewHost::setUp() {
  auto* c = static_cast<wv2::Controller*>(controller_);
  wv2::WebView* w = nullptr;
  if (FAILED(c->v->get_CoreWebView2(c, &w)) || !w) {
    if (cb_.onFailed) cb_.onFailed("WebView2 gave no web view");
    return;
  }
  view_ = w;

  wv2::Settings* s = nullptr;
  if (SUCCEEDED(w->v->get_Settings(w, &s)) && s) {
#ifdef NDEBUG
    BOOL tools = GetEnvironmentVariableW(L"TULVO_DEVTOOLS", nullptr, 0) > 0;
#else
    BOOL tools = TRUE;
#endif
    s->v->put_AreDevToolsEnabled(s, tools);
    s->v->put_AreDefaultContextMenusEnabled(s, tools);
    s->v->put_IsStatusBarEnabled(s, FALSE);
    s->v->put_IsZoomControlEnabled(s, FALSE);
    wv2::Settings* s3 = nullptr;
    if (SUCCEEDED(s->v->QueryInterface(s, wv2::kIidSettings3, reinterpret_cast<void**>(&s3))) &&
        s3) {
      s3->v->put_AreBrowserAcceleratorKeysEnabled(s3, tools);
      s3->v->Release(s3);
    }
    s->v->Release(s);
  }

  wv2::Token token{};
  // Only our page is shown: the message port is reachable from whatever the view shows.
  auto guard = [this](bool mainFrame) {
    return [this, mainFrame](wv2::WebView*, wv2::NavigationStartingArgs* a) {
      LPWSTR uri = nullptr;
      a->v->get_Uri(a, &uri);
      std::string u = takeString(uri);
      if (ourPage(u) || u == "about:blank") {
        if (mainFrame && cb_.onNewDocument) cb_.onNewDocument();
        return S_OK;
      }
      a->v->put_Cancel(a, TRUE);
      openInBrowser(u);
      return S_OK;
    };
  };
  IUnknown* nav = NavigationHandler::make(wv2::kIidNavigationStarting, guard(true));
  w->v->add_NavigationStarting(w, nav, &token);
  nav->Release();
  IUnknown* frameNav = NavigationHandler::make(wv2::kIidNavigationStarting, guard(false));
  w->v->add_FrameNavigationStarting(w, frameNav, &token);
  frameNav->Release();

  IUnknown* popup =
      NewWindowHandler::make(wv2::kIidNewWindowRequested, [](wv2::WebView*, wv2::NewWindowArgs* a) {
        LPWSTR uri = nullptr;
        a->v->get_Uri(a, &uri);
        a->v->put_Handled(a, TRUE);
        openInBrowser(takeString(uri));
        return S_OK;
      });
  w->v->add_NewWindowRequested(w, popup, &token);
  popup->Release();

  IUnknown* msg = MessageHandler::make(
      wv2::kIidWebMessageReceived, [this](wv2::WebView*, wv2::WebMessageArgs* a) {
        LPWSTR src = nullptr, json = nullptr;
        a->v->get_Source(a, &src);
        if (!ourPage(takeString(src))) {
          writeLog(kError, "shell: call from a foreign page refused");
          return S_OK;
        }
        if (SUCCEEDED(a->v->get_WebMessageAsJson(a, &json)) && cb_.onMessage)
          cb_.onMessage(takeString(json));
        return S_OK;
      });
  w->v->add_WebMessageReceived(w, msg, &token);
  msg->Release();

  IUnknown* done = CompletedHandler::make(wv2::kIidNavigationCompleted,
                                          [this](wv2::WebView*, wv2::NavigationCompletedArgs* a) {
                                            BOOL success = FALSE;
                                            a->v->get_IsSuccess(a, &success);
                                            if (success && cb_.onPageLoaded) cb_.onPageLoaded();
                                            return S_OK;
                                          });
  w->v->add_NavigationCompleted(w, done, &token);
  done->Release();

  // The page files come from memory, never from disk or the network.
  std::wstring filter = std::wstring(kPageOrigin) + L"/*";
  w->v->AddWebResourceRequestedFilter(w, filter.c_str(), wv2::kResourceContextAll);
  IUnknown* res = ResourceHandler::make(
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
        if (SUCCEEDED(env->v->CreateWebResourceResponse(env, body, asset ? 200 : 404,
                                                        asset ? L"OK" : L"Not Found",
                                                        headers.c_str(), &resp)) &&
            resp) {
          a->v->put_Response(a, resp);
          resp->v->Release(resp);
        }
        if (body) body->Release();
        return S_OK;
      });
  w->v->add_WebResourceRequested(w, res, &token);
  res->Release();

  // A page whose renderer died is loaded again; without the browser process there is no web
  // view any more, and the fallback takes over.
  IUnknown* crash = FailedHandler::make(
      wv2::kIidProcessFailed, [this](wv2::WebView* wv, wv2::ProcessFailedArgs* a) {
        int kind = -1;
        a->v->get_ProcessFailedKind(a, &kind);
        writeLog(kError, "shell: WebView2 process failed (kind %d)", kind);
        if (kind == wv2::kBrowserProcessExited) {
          if (cb_.onFailed) cb_.onFailed("the WebView2 browser process ended");
        } else if (kind == wv2::kRenderProcessExited || kind == wv2::kRenderProcessUnresponsive) {
          wv->v->Reload(wv);
        }
        return S_OK;
      });
  w->v->add_ProcessFailed(w, crash, &token);
  crash->Release();

  IUnknown* added =
      ScriptCompleted::make(wv2::kIidAddScriptCompleted, [](HRESULT, LPCWSTR) { return S_OK; });
  w->v->AddScriptToExecuteOnDocumentCreated(w, widen(kShellScript).c_str(), added);
  added->Release();
  RECT r;
  GetClientRect(parent_, &r);
  resize(r);
  std::wstring start = std::wstring(kPageOrigin) + L"/index.html";
  w->v->Navigate(w, start.c_str());
}

void WebViewHost::resize(const RECT& client) {
  if (auto* c = static_cast<wv2::Controller*>(controller_)) c->v->put_Bounds(c, client);
}

void WebViewHost::moved() {
  if (auto* c = static_cast<wv2::Controller*>(controller_))
    c->v->NotifyParentWindowPositionChanged(c);
}

void WebViewHost::setVisible(bool on) {
  if (auto* c = static_cast<wv2::Controller*>(controller_)) c->v->put_IsVisible(c, on);
}

void WebViewHost::focus() {
  if (auto* c = static_cast<wv2::Controller*>(controller_))
    c->v->MoveFocus(c, wv2::kMoveFocusProgrammatic);
  execute("window.__tulvoFocusSearch&&window.__tulvoFocusSearch();");
}

void WebViewHost::post(const std::string& text) {
  if (auto* w = static_cast<wv2::WebView*>(view_))
    w->v->PostWebMessageAsString(w, widen(text).c_str());
}

void WebViewHost::execute(const std::string& script) {
  auto* w = static_cast<wv2::WebView*>(view_);
  if (!w) return;
  IUnknown* done =
      ScriptCompleted::make(wv2::kIidExecuteScriptCompleted, [](HRESULT, LPCWSTR) { return S_OK; });
  w->v->ExecuteScript(w, widen(script).c_str(), done);
  done->Release();
}

}  // namespace tulvo::win
