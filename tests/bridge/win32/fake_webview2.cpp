// Stands in for the WebView2 runtime's EmbeddedBrowserWebView.dll (none runs here): objects with
// the published vtables that drive the host the way the runtime does, on the host's thread
// through its message loop, and write what the host did to TULVO_FAKE_WV2_LOG, one line each:
// the settings it chose, the page it navigated to, the files it served, the replies it posted,
// and which navigations it cancelled. TULVO_FAKE_WV2_FAIL names one method that answers E_FAIL.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/win32/webview2_abi.hpp"

using namespace tulvo::wv2;

namespace {

FILE* gLog = nullptr;
void note(const std::string& line) {
  if (!gLog) return;
  std::fputs((line + "\n").c_str(), gLog);
  std::fflush(gLog);
}
std::string narrow(const wchar_t* w) {
  if (!w) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}
bool failing(const char* method) {
  char name[64] = {};
  GetEnvironmentVariableA("TULVO_FAKE_WV2_FAIL", name, sizeof name);
  return strcmp(name, method) == 0;
}
LPWSTR dup(const std::wstring& s) {
  auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  wcscpy(p, s.c_str());
  return p;
}

template <class T>
HRESULT STDMETHODCALLTYPE qiSelf(T* self, REFIID, void** out) {
  *out = self;
  return S_OK;
}
template <class T>
ULONG STDMETHODCALLTYPE one(T*) {
  return 1;
}

// Every handler is IUnknown + Invoke(a, b).
template <class A, class B>
void invoke(IUnknown* handler, A a, B b) {
  struct V {
    void* qi;
    void* add;
    void* rel;
    HRESULT(STDMETHODCALLTYPE* Invoke)(IUnknown*, A, B);
  };
  (*reinterpret_cast<V**>(handler))->Invoke(handler, a, b);
}

IUnknown* gEnvHandler = nullptr;
IUnknown* gCtlHandler = nullptr;
IUnknown *gNav = nullptr, *gDone = nullptr, *gMessage = nullptr, *gResource = nullptr;
HWND gParent = nullptr;

// ---- argument objects
struct NavArgs {
  const NavigationStartingArgsVtbl* v;
  std::wstring uri;
  BOOL cancel = FALSE;
};
NavigationStartingArgsVtbl navVtbl = [] {
  NavigationStartingArgsVtbl t{};
  t.QueryInterface = qiSelf<NavigationStartingArgs>;
  t.AddRef = one<NavigationStartingArgs>;
  t.Release = one<NavigationStartingArgs>;
  t.get_Uri = [](NavigationStartingArgs* a, LPWSTR* out) -> HRESULT {
    *out = dup(reinterpret_cast<NavArgs*>(a)->uri);
    return S_OK;
  };
  t.put_Cancel = [](NavigationStartingArgs* a, BOOL c) -> HRESULT {
    reinterpret_cast<NavArgs*>(a)->cancel = c;
    return S_OK;
  };
  return t;
}();

struct MsgArgs {
  const WebMessageArgsVtbl* v;
  std::wstring source, json;
};
WebMessageArgsVtbl msgVtbl = [] {
  WebMessageArgsVtbl t{};
  t.QueryInterface = qiSelf<WebMessageArgs>;
  t.AddRef = one<WebMessageArgs>;
  t.Release = one<WebMessageArgs>;
  t.get_Source = [](WebMessageArgs* a, LPWSTR* out) -> HRESULT {
    *out = dup(reinterpret_cast<MsgArgs*>(a)->source);
    return S_OK;
  };
  t.get_WebMessageAsJson = [](WebMessageArgs* a, LPWSTR* out) -> HRESULT {
    *out = dup(reinterpret_cast<MsgArgs*>(a)->json);
    return S_OK;
  };
  return t;
}();

struct DoneArgs {
  const NavigationCompletedArgsVtbl* v;
};
NavigationCompletedArgsVtbl doneVtbl = [] {
  NavigationCompletedArgsVtbl t{};
  t.QueryInterface = qiSelf<NavigationCompletedArgs>;
  t.AddRef = one<NavigationCompletedArgs>;
  t.Release = one<NavigationCompletedArgs>;
  t.get_IsSuccess = [](NavigationCompletedArgs*, BOOL* ok) -> HRESULT {
    *ok = TRUE;
    return S_OK;
  };
  return t;
}();

struct Req {
  const ResourceRequestVtbl* v;
  std::wstring uri;
};
ResourceRequestVtbl reqVtbl = [] {
  ResourceRequestVtbl t{};
  t.QueryInterface = qiSelf<ResourceRequest>;
  t.AddRef = one<ResourceRequest>;
  t.Release = one<ResourceRequest>;
  t.get_Uri = [](ResourceRequest* r, LPWSTR* out) -> HRESULT {
    *out = dup(reinterpret_cast<Req*>(r)->uri);
    return S_OK;
  };
  return t;
}();

struct Resp {
  const void* v;
  int status;
  std::string headers;
  ULONGLONG size;
};
struct RespVtbl {
  void* qi;
  void* add;
  ULONG(STDMETHODCALLTYPE* Release)(Resp*);
} respVtbl{nullptr, nullptr, [](Resp* r) -> ULONG {
             delete r;
             return 0;
           }};

struct ResArgs {
  const ResourceRequestedArgsVtbl* v;
  Req* req;
  std::string result;
};
ResourceRequestedArgsVtbl resVtbl = [] {
  ResourceRequestedArgsVtbl t{};
  t.QueryInterface = qiSelf<ResourceRequestedArgs>;
  t.AddRef = one<ResourceRequestedArgs>;
  t.Release = one<ResourceRequestedArgs>;
  t.get_Request = [](ResourceRequestedArgs* a, ResourceRequest** out) -> HRESULT {
    *out = reinterpret_cast<ResourceRequest*>(reinterpret_cast<ResArgs*>(a)->req);
    return S_OK;
  };
  t.put_Response = [](ResourceRequestedArgs* a, ResourceResponse* r) -> HRESULT {
    auto* resp = reinterpret_cast<Resp*>(r);
    reinterpret_cast<ResArgs*>(a)->result =
        std::to_string(resp->status) + " " + std::to_string(resp->size) + " " + resp->headers;
    return S_OK;
  };
  return t;
}();

// ---- the runtime's objects
struct Fake {
  const void* v;
};
Fake gEnv, gCtl, gView, gSettings;

void serve(const std::wstring& uri) {
  Req req{&reqVtbl, uri};
  ResArgs a{&resVtbl, &req, "no response"};
  invoke(gResource, &gView, reinterpret_cast<ResourceRequestedArgs*>(&a));
  note("resource " + narrow(uri.c_str()) + " " + a.result);
}

bool navigate(const std::wstring& uri) {
  NavArgs a{&navVtbl, uri};
  invoke(gNav, &gView, reinterpret_cast<NavigationStartingArgs*>(&a));
  if (a.cancel) note("cancelled " + narrow(uri.c_str()));
  return !a.cancel;
}

void message(const std::wstring& source, const std::wstring& json) {
  MsgArgs a{&msgVtbl, source, json};
  invoke(gMessage, &gView, reinterpret_cast<WebMessageArgs*>(&a));
}

// The page's life as the runtime would drive it, one step per timer tick.
std::wstring gStart;
int gStep = 0;
void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
  switch (gStep++) {
    case 0:
      if (gEnvHandler) invoke(gEnvHandler, S_OK, reinterpret_cast<Environment*>(&gEnv));
      return;
    case 1: return;  // the host asks for the controller meanwhile
    case 2:
      if (navigate(gStart)) {
        serve(gStart);
        serve(L"https://tulvo.localhost/no/such/file.js");
        DoneArgs d{&doneVtbl};
        invoke(gDone, &gView, reinterpret_cast<NavigationCompletedArgs*>(&d));
      }
      return;
    case 3:
      message(L"https://tulvo.localhost/index.html",
              LR"({"id":7,"method":"GetVersion","args":[]})");
      message(L"https://tulvo.localhost/index.html",
              LR"({"id":8,"method":"NoSuchMethod","args":[]})");
      message(L"https://evil.example/", LR"({"id":9,"method":"GetVersion","args":[]})");
      navigate(L"file:///C:/evil.html");  // refused, and not handed to a browser (no http)
      return;
    default:
      if (gStep > 200) KillTimer(nullptr, id);
  }
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
CreateWebViewEnvironmentWithOptionsInternal(bool, int runtimeType, PCWSTR userData, IUnknown*,
                                            IUnknown* handler) {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"TULVO_FAKE_WV2_LOG", path, MAX_PATH)) gLog = _wfopen(path, L"w");
  note("environment type=" + std::to_string(runtimeType) + " data=" + narrow(userData));
  if (GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr, 0))
    note("process environment names a background colour");
  static EnvironmentVtbl env = [] {
    EnvironmentVtbl t{};
    t.QueryInterface = qiSelf<Environment>;
    t.AddRef = one<Environment>;
    t.Release = one<Environment>;
    t.CreateCoreWebView2Controller = [](Environment*, HWND parent, IUnknown* h) -> HRESULT {
      gParent = parent;
      gCtlHandler = h;
      h->AddRef();
      invoke(h, S_OK, reinterpret_cast<Controller*>(&gCtl));
      return S_OK;
    };
    t.CreateWebResourceResponse = [](Environment*, IStream* body, int status, LPCWSTR,
                                     LPCWSTR headers, ResourceResponse** out) -> HRESULT {
      ULARGE_INTEGER end{};
      LARGE_INTEGER zero{};
      if (body) body->Seek(zero, STREAM_SEEK_END, &end);
      *out = reinterpret_cast<ResourceResponse*>(
          new Resp{&respVtbl, status, narrow(headers), end.QuadPart});
      return S_OK;
    };
    return t;
  }();
  static ControllerVtbl ctl = [] {
    ControllerVtbl t{};
    t.QueryInterface = qiSelf<Controller>;  // Controller2 too: the same table carries its slots
    t.AddRef = one<Controller>;
    t.Release = one<Controller>;
    t.put_IsVisible = [](Controller*, BOOL) -> HRESULT { return S_OK; };
    t.put_Bounds = [](Controller*, RECT r) -> HRESULT {
      note("bounds " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
      return S_OK;
    };
    t.MoveFocus = [](Controller*, int) -> HRESULT { return S_OK; };
    t.NotifyParentWindowPositionChanged = [](Controller*) -> HRESULT { return S_OK; };
    t.Close = [](Controller*) -> HRESULT { return S_OK; };
    t.get_CoreWebView2 = [](Controller*, WebView** out) -> HRESULT {
      *out = reinterpret_cast<WebView*>(&gView);
      return S_OK;
    };
    t.put_DefaultBackgroundColor = [](Controller*, Color c) -> HRESULT {
      note("background alpha=" + std::to_string(c.a));
      return S_OK;
    };
    return t;
  }();
  static SettingsVtbl settings = [] {
    SettingsVtbl t{};
    t.QueryInterface = qiSelf<Settings>;
    t.AddRef = one<Settings>;
    t.Release = one<Settings>;
    t.put_IsStatusBarEnabled = [](Settings*, BOOL) -> HRESULT { return S_OK; };
    t.put_AreDevToolsEnabled = [](Settings*, BOOL b) -> HRESULT {
      note("devtools " + std::to_string(b));
      return S_OK;
    };
    t.put_AreDefaultContextMenusEnabled = [](Settings*, BOOL b) -> HRESULT {
      note("context menus " + std::to_string(b));
      return S_OK;
    };
    t.put_IsZoomControlEnabled = [](Settings*, BOOL) -> HRESULT { return S_OK; };
    t.put_AreBrowserAcceleratorKeysEnabled = [](Settings*, BOOL) -> HRESULT { return S_OK; };
    return t;
  }();
  static WebViewVtbl view = [] {
    WebViewVtbl t{};
    t.QueryInterface = qiSelf<WebView>;
    t.AddRef = one<WebView>;
    t.Release = one<WebView>;
    t.get_Settings = [](WebView*, Settings** out) -> HRESULT {
      *out = reinterpret_cast<Settings*>(&gSettings);
      return S_OK;
    };
    t.Navigate = [](WebView*, LPCWSTR uri) -> HRESULT {
      if (failing("Navigate")) return E_FAIL;
      gStart = uri;
      note("navigate " + narrow(uri));
      return S_OK;
    };
    auto keep = [](IUnknown** slot, IUnknown* h, Token* tok) {
      h->AddRef();
      *slot = h;
      tok->value = 1;
    };
    (void)keep;
    t.add_NavigationStarting = [](WebView*, IUnknown* h, Token* tok) -> HRESULT {
      h->AddRef();
      gNav = h;
      tok->value = 1;
      return S_OK;
    };
    t.add_NavigationCompleted = [](WebView*, IUnknown* h, Token* tok) -> HRESULT {
      h->AddRef();
      gDone = h;
      tok->value = 2;
      return S_OK;
    };
    t.add_FrameNavigationStarting = [](WebView*, IUnknown*, Token* tok) -> HRESULT {
      tok->value = 3;
      return S_OK;
    };
    t.add_ProcessFailed = [](WebView*, IUnknown*, Token* tok) -> HRESULT {
      tok->value = 4;
      return S_OK;
    };
    t.AddScriptToExecuteOnDocumentCreated = [](WebView*, LPCWSTR js, IUnknown* h) -> HRESULT {
      note(std::string("init script ") + (wcsstr(js, L"__tulvoFocusSearch") ? "with" : "without") +
           " the focus helper");
      if (h) invoke(h, S_OK, static_cast<LPCWSTR>(L"id"));
      return S_OK;
    };
    t.ExecuteScript = [](WebView*, LPCWSTR, IUnknown* h) -> HRESULT {
      if (h) invoke(h, S_OK, static_cast<LPCWSTR>(L"null"));
      return S_OK;
    };
    t.PostWebMessageAsString = [](WebView*, LPCWSTR text) -> HRESULT {
      note("post " + narrow(text));
      return S_OK;
    };
    t.add_WebMessageReceived = [](WebView*, IUnknown* h, Token* tok) -> HRESULT {
      if (failing("add_WebMessageReceived")) return E_FAIL;
      h->AddRef();
      gMessage = h;
      tok->value = 5;
      return S_OK;
    };
    t.add_NewWindowRequested = [](WebView*, IUnknown*, Token* tok) -> HRESULT {
      tok->value = 6;
      return S_OK;
    };
    t.add_WebResourceRequested = [](WebView*, IUnknown* h, Token* tok) -> HRESULT {
      h->AddRef();
      gResource = h;
      tok->value = 7;
      return S_OK;
    };
    t.AddWebResourceRequestedFilter = [](WebView*, LPCWSTR filter, int ctx) -> HRESULT {
      note("filter " + narrow(filter) + " " + std::to_string(ctx));
      return S_OK;
    };
    return t;
  }();
  gEnv.v = &env;
  gCtl.v = &ctl;
  gView.v = &view;
  gSettings.v = &settings;
  gEnvHandler = handler;
  handler->AddRef();
  SetTimer(nullptr, 0, 50, tick);  // completions come through the caller's message loop
  return S_OK;
}
