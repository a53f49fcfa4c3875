#pragma once
// The few WebView2 COM interfaces the host window calls, declared as C vtables. Slots the host
// never calls are pointer-sized placeholders so every used one sits at its published index;
// the static_asserts below pin each used slot and each table's slot count.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <objidl.h>
// clang-format on

#include <cstddef>
#include <cstdint>

namespace tulvo::wv2 {

struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct WebMessageArgs;
struct NavigationStartingArgs;
struct NewWindowArgs;
struct ResourceRequestedArgs;
struct ResourceRequest;
struct ResourceResponse;

struct Color {
  BYTE a, r, g, b;  // alpha first
};
static_assert(sizeof(Color) == 4);

struct Token {
  int64_t value;
};
static_assert(sizeof(Token) == 8);

inline constexpr int kResourceContextAll = 0;
inline constexpr int kMoveFocusProgrammatic = 0;

#define TULVO_WV2_UNKNOWN(Self)                                      \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                           \
  ULONG(STDMETHODCALLTYPE* Release)(Self*)
using Slot = void*;

struct EnvironmentVtbl {
  TULVO_WV2_UNKNOWN(Environment);
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND,
                                                           IUnknown* handler);  // 3
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(Environment*, IStream*, int, LPCWSTR,
                                                        LPCWSTR,
                                                        ResourceResponse**);  // 4
  Slot s5[3];                                                                 // 5-7
};
struct Environment {
  const EnvironmentVtbl* v;
};

struct ControllerVtbl {
  TULVO_WV2_UNKNOWN(Controller);
  Slot s3;                                                             // get_IsVisible
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL);        // 4
  Slot s5;                                                             // get_Bounds
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT);           // 6
  Slot s7[5];                                                          // 7-11
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, int);             // 12
  Slot s13[10];                                                        // 13-22
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);  // 23
  HRESULT(STDMETHODCALLTYPE* Close)(Controller*);                      // 24
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView**);  // 25
  // ICoreWebView2Controller2
  Slot s26;  // get_DefaultBackgroundColor
  HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controller*, Color);  // 27
};
struct Controller {
  const ControllerVtbl* v;
};

struct WebViewVtbl {
  TULVO_WV2_UNKNOWN(WebView);
  HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings**);  // 3
  Slot s4;  // get_Source
  HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR);  // 5
  Slot s6;  // NavigateToString
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(WebView*, IUnknown*, Token*);  // 7
  Slot s8[7];  // 8-14
  HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(WebView*, IUnknown*, Token*);  // 15
  Slot s16;  // 16
  HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)(WebView*, IUnknown*, Token*);  // 17
  Slot s18[7];  // 18-24
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(WebView*, IUnknown*, Token*);  // 25
  Slot s26;  // 26
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(WebView*, LPCWSTR,
                                                                  IUnknown*);  // 27
  Slot s28;  // 28
  HRESULT(STDMETHODCALLTYPE* ExecuteScript)(WebView*, LPCWSTR, IUnknown*);  // 29
  Slot s30;  // 30
  HRESULT(STDMETHODCALLTYPE* Reload)(WebView*);  // 31
  Slot s32;  // 32
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(WebView*, LPCWSTR);  // 33
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(WebView*, IUnknown*, Token*);  // 34
  Slot s35[9];  // 35-43
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(WebView*, IUnknown*, Token*);  // 44
  Slot s45[10];  // 45-54
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(WebView*, IUnknown*, Token*);  // 55
  Slot s56;  // 56
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR, int);  // 57
  Slot s58[3];  // 58-60
};
struct WebView {
  const WebViewVtbl* v;
};

struct SettingsVtbl {
  TULVO_WV2_UNKNOWN(Settings);
  Slot s3[7];  // 3-9
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings*, BOOL);  // 10
  Slot s11;  // 11
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings*, BOOL);  // 12
  Slot s13;  // 13
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings*, BOOL);  // 14
  Slot s15[3];  // 15-17
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings*, BOOL);  // 18
  Slot s19[2];  // 19-20
  // ICoreWebView2Settings2, 3
  Slot s21[3];  // 21-23
  HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(Settings*, BOOL);  // 24
};
struct Settings {
  const SettingsVtbl* v;
};

struct WebMessageArgsVtbl {
  TULVO_WV2_UNKNOWN(WebMessageArgs);
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageArgs*, LPWSTR*);  // 3
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageArgs*, LPWSTR*);  // 4
  Slot s5;  // 5
};
struct WebMessageArgs {
  const WebMessageArgsVtbl* v;
};

struct NavigationStartingArgsVtbl {
  TULVO_WV2_UNKNOWN(NavigationStartingArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingArgs*, LPWSTR*);  // 3
  Slot s4[4];  // 4-7
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingArgs*, BOOL);  // 8
  Slot s9;  // 9
};
struct NavigationStartingArgs {
  const NavigationStartingArgsVtbl* v;
};

struct NavigationCompletedArgs;
struct NavigationCompletedArgsVtbl {
  TULVO_WV2_UNKNOWN(NavigationCompletedArgs);
  HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(NavigationCompletedArgs*, BOOL*);  // 3
  Slot s4[2];  // 4-5
};
struct NavigationCompletedArgs {
  const NavigationCompletedArgsVtbl* v;
};

struct ProcessFailedArgs;
struct ProcessFailedArgsVtbl {
  TULVO_WV2_UNKNOWN(ProcessFailedArgs);
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ProcessFailedArgs*, int*);  // 3
};
struct ProcessFailedArgs {
  const ProcessFailedArgsVtbl* v;
};
inline constexpr int kBrowserProcessExited = 0, kRenderProcessExited = 1,
                     kRenderProcessUnresponsive = 2;

struct NewWindowArgsVtbl {
  TULVO_WV2_UNKNOWN(NewWindowArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowArgs*, LPWSTR*);  // 3
  Slot s4[2];  // 4-5
  HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowArgs*, BOOL);  // 6
  Slot s7[4];  // 7-10
};
struct NewWindowArgs {
  const NewWindowArgsVtbl* v;
};

struct ResourceRequestedArgsVtbl {
  TULVO_WV2_UNKNOWN(ResourceRequestedArgs);
  HRESULT(STDMETHODCALLTYPE* get_Request)(ResourceRequestedArgs*, ResourceRequest**);  // 3
  Slot s4;  // 4
  HRESULT(STDMETHODCALLTYPE* put_Response)(ResourceRequestedArgs*, ResourceResponse*);  // 5
  Slot s6[2];  // 6-7
};
struct ResourceRequestedArgs {
  const ResourceRequestedArgsVtbl* v;
};

struct ResourceRequestVtbl {
  TULVO_WV2_UNKNOWN(ResourceRequest);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ResourceRequest*, LPWSTR*);  // 3
  Slot s4[6];  // 4-9
};
struct ResourceRequest {
  const ResourceRequestVtbl* v;
};

struct ResourceResponse {
  const struct {
    TULVO_WV2_UNKNOWN(ResourceResponse);
  }* v;
};

#undef TULVO_WV2_UNKNOWN

// Every used slot at its published index, every table as long as its interface chain.
constexpr size_t slot(size_t offset) { return offset / sizeof(void*); }
static_assert(slot(offsetof(EnvironmentVtbl, CreateCoreWebView2Controller)) == 3);
static_assert(slot(offsetof(EnvironmentVtbl, CreateWebResourceResponse)) == 4);
static_assert(slot(sizeof(EnvironmentVtbl)) == 8);
static_assert(slot(offsetof(ControllerVtbl, put_IsVisible)) == 4);
static_assert(slot(offsetof(ControllerVtbl, put_Bounds)) == 6);
static_assert(slot(offsetof(ControllerVtbl, MoveFocus)) == 12);
static_assert(slot(offsetof(ControllerVtbl, NotifyParentWindowPositionChanged)) == 23);
static_assert(slot(offsetof(ControllerVtbl, Close)) == 24);
static_assert(slot(offsetof(ControllerVtbl, get_CoreWebView2)) == 25);
static_assert(slot(offsetof(ControllerVtbl, put_DefaultBackgroundColor)) == 27);
static_assert(slot(sizeof(ControllerVtbl)) == 28);
static_assert(slot(offsetof(WebViewVtbl, get_Settings)) == 3);
static_assert(slot(offsetof(WebViewVtbl, Navigate)) == 5);
static_assert(slot(offsetof(WebViewVtbl, add_NavigationStarting)) == 7);
static_assert(slot(offsetof(WebViewVtbl, add_NavigationCompleted)) == 15);
static_assert(slot(offsetof(WebViewVtbl, add_FrameNavigationStarting)) == 17);
static_assert(slot(offsetof(WebViewVtbl, add_ProcessFailed)) == 25);
static_assert(slot(offsetof(WebViewVtbl, AddScriptToExecuteOnDocumentCreated)) == 27);
static_assert(slot(offsetof(WebViewVtbl, Reload)) == 31);
static_assert(slot(sizeof(ProcessFailedArgsVtbl)) == 4);
static_assert(slot(offsetof(WebViewVtbl, ExecuteScript)) == 29);
static_assert(slot(offsetof(WebViewVtbl, PostWebMessageAsString)) == 33);
static_assert(slot(offsetof(WebViewVtbl, add_WebMessageReceived)) == 34);
static_assert(slot(offsetof(WebViewVtbl, add_NewWindowRequested)) == 44);
static_assert(slot(offsetof(WebViewVtbl, add_WebResourceRequested)) == 55);
static_assert(slot(offsetof(WebViewVtbl, AddWebResourceRequestedFilter)) == 57);
static_assert(slot(sizeof(WebViewVtbl)) == 61);
static_assert(slot(offsetof(SettingsVtbl, put_IsStatusBarEnabled)) == 10);
static_assert(slot(offsetof(SettingsVtbl, put_AreDevToolsEnabled)) == 12);
static_assert(slot(offsetof(SettingsVtbl, put_AreDefaultContextMenusEnabled)) == 14);
static_assert(slot(offsetof(SettingsVtbl, put_IsZoomControlEnabled)) == 18);
static_assert(slot(offsetof(SettingsVtbl, put_AreBrowserAcceleratorKeysEnabled)) == 24);
static_assert(slot(sizeof(SettingsVtbl)) == 25);
static_assert(slot(offsetof(WebMessageArgsVtbl, get_WebMessageAsJson)) == 4);
static_assert(slot(sizeof(WebMessageArgsVtbl)) == 6);
static_assert(slot(offsetof(NavigationStartingArgsVtbl, put_Cancel)) == 8);
static_assert(slot(sizeof(NavigationStartingArgsVtbl)) == 10);
static_assert(slot(offsetof(NavigationCompletedArgsVtbl, get_IsSuccess)) == 3);
static_assert(slot(sizeof(NavigationCompletedArgsVtbl)) == 6);
static_assert(slot(offsetof(NewWindowArgsVtbl, put_Handled)) == 6);
static_assert(slot(sizeof(NewWindowArgsVtbl)) == 11);
static_assert(slot(offsetof(ResourceRequestedArgsVtbl, put_Response)) == 5);
static_assert(slot(sizeof(ResourceRequestedArgsVtbl)) == 8);
static_assert(slot(sizeof(ResourceRequestVtbl)) == 10);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" read at compile time, so each IID below is written
// exactly as published and checked for form by the compiler.
constexpr unsigned hexDigit(char c) {
  return c >= '0' && c <= '9'   ? unsigned(c - '0')
         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                : throw "not a hex digit";
}
constexpr uint64_t hexField(const char* s, int from, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 4 | hexDigit(s[from + i]);
  return v;
}
constexpr GUID guid(const char (&s)[39]) {
  if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    throw "not a braced GUID";
  GUID g{};
  g.Data1 = uint32_t(hexField(s, 1, 8));
  g.Data2 = uint16_t(hexField(s, 10, 4));
  g.Data3 = uint16_t(hexField(s, 15, 4));
  g.Data4[0] = uint8_t(hexField(s, 20, 2));
  g.Data4[1] = uint8_t(hexField(s, 22, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(hexField(s, 25 + 2 * i, 2));
  return g;
}

inline constexpr GUID kIidEnvironment = guid("{B96D755E-0319-4E92-A296-23436F46A1FC}");
inline constexpr GUID kIidController2 = guid("{C979903E-D4CA-4228-92EB-47EE3FA96EAB}");
inline constexpr GUID kIidSettings3 = guid("{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}");
inline constexpr GUID kIidEnvironmentCompleted = guid("{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}");
inline constexpr GUID kIidControllerCompleted = guid("{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}");
inline constexpr GUID kIidWebMessageReceived = guid("{57213F19-00E6-49FA-8E07-898EA01ECBD2}");
inline constexpr GUID kIidNavigationStarting = guid("{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}");
inline constexpr GUID kIidNavigationCompleted = guid("{D33A35BF-1C49-4F98-93AB-006E0533FE1C}");
inline constexpr GUID kIidNewWindowRequested = guid("{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}");
inline constexpr GUID kIidWebResourceRequested = guid("{AB00B74C-15F1-4646-80E8-E76341D25D71}");
inline constexpr GUID kIidAddScriptCompleted = guid("{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}");
inline constexpr GUID kIidExecuteScriptCompleted = guid("{49511172-CC67-4BCA-9923-137112F4C4CC}");
inline constexpr GUID kIidProcessFailed = guid("{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}");
static_assert(kIidEnvironment.Data1 == 0xB96D755E && kIidEnvironment.Data4[7] == 0xFC);

/// The Evergreen runtime's release channels (ClientState key GUIDs), stable first.
inline constexpr const wchar_t* kChannelKeys[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

}  // namespace tulvo::wv2
