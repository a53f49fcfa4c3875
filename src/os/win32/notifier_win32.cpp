// Toasts through the system's notification API (WinRT, reached through combase.dll at run time):
// a ToastText02 toast for the application id "Tulvo", registered for the current user so the
// shell shows it. Where that API is missing (older systems, Wine) a notification-area balloon.
// The information sound is MessageBeep(MB_ICONASTERISK).
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/logger.hpp"
#include "os/win32/com_util.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {

std::string toastXml(const std::string& title, const std::string& body) {
  auto text = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          // XML 1.0 has no other control characters.
          if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
          else out += char(c);
      }
    }
    return out;
  };
  return "<toast><visual><binding template=\"ToastText02\"><text id=\"1\">" + text(title) +
         "</text><text id=\"2\">" + text(body) + "</text></binding></visual></toast>";
}

namespace {

// The WinRT interfaces a toast needs, declared from their public contracts: each derives from
// IInspectable (three slots after IUnknown's), and only the slots called here are named.
using Hstring = void*;

struct Inspectable : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, GUID** iids) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(Hstring* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int* level) = 0;
};
// Windows.Data.Xml.Dom.IXmlDocumentIO
struct XmlDocumentIO : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(Hstring xml) = 0;
};
// Windows.UI.Notifications.IToastNotificationFactory
struct ToastFactory : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IUnknown* xmlDocument,
                                                            IUnknown** toast) = 0;
};
// Windows.UI.Notifications.IToastNotifier
struct ToastNotifier : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IUnknown* toast) = 0;
};
// Windows.UI.Notifications.IToastNotificationManagerStatics
struct ToastManager : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(ToastNotifier** notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(Hstring appId,
                                                              ToastNotifier** notifier) = 0;
};

constexpr GUID kXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr GUID kXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
constexpr GUID kToastFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr GUID kToastManager = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

// combase's WinRT entry points; absent where the system has no WinRT.
struct WinRt {
  HRESULT(WINAPI* activationFactory)(Hstring, REFIID, void**) = nullptr;
  HRESULT(WINAPI* activateInstance)(Hstring, Inspectable**) = nullptr;
  HRESULT(WINAPI* createString)(const wchar_t*, UINT32, Hstring*) = nullptr;
  HRESULT(WINAPI* deleteString)(Hstring) = nullptr;
  bool ok() const { return activationFactory && activateInstance && createString && deleteString; }
};

const WinRt& winRt() {
  static const WinRt rt = [] {
    WinRt r;
    HMODULE m = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m) return r;
    auto get = [m](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          reinterpret_cast<void*>(GetProcAddress(m, name)));
    };
    get(r.activationFactory, "RoGetActivationFactory");
    get(r.activateInstance, "RoActivateInstance");
    get(r.createString, "WindowsCreateString");
    get(r.deleteString, "WindowsDeleteString");
    return r;
  }();
  return rt;
}

// One WinRT string for the length of a call.
class Text {
 public:
  explicit Text(const std::wstring& s) {
    if (FAILED(winRt().createString(s.c_str(), UINT32(s.size()), &h_))) h_ = nullptr;
  }
  ~Text() {
    if (h_) winRt().deleteString(h_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  Hstring get() const { return h_; }

 private:
  Hstring h_ = nullptr;
};

// The shell shows toasts only for an application id it knows: an unpackaged program makes
// itself known under the user's AppUserModelId classes.
void registerAppId() {
  static std::once_flag once;
  std::call_once(once, [] {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\Tulvo", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    const wchar_t name[] = L"Tulvo";
    RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   sizeof name);
    RegCloseKey(key);
  });
}

Status toast(const std::string& title, const std::string& body) {
  const WinRt& rt = winRt();
  if (!rt.ok()) return fail("the notification API is missing");
  ComScope com;
  Text docClass(L"Windows.Data.Xml.Dom.XmlDocument");
  Text factoryClass(L"Windows.UI.Notifications.ToastNotification");
  Text managerClass(L"Windows.UI.Notifications.ToastNotificationManager");
  Text xml(widen(toastXml(title, body)));
  Text appId(L"Tulvo");
  if (!docClass.get() || !xml.get() || !appId.get()) return fail("no WinRT strings");

  ComRef<ToastManager> manager;
  HRESULT hr = rt.activationFactory(managerClass.get(), kToastManager, manager.putVoid());
  if (FAILED(hr)) return fail(hresultError("the toast manager", hr));
  ComRef<Inspectable> doc;
  hr = rt.activateInstance(docClass.get(), doc.put());
  if (FAILED(hr)) return fail(hresultError("the toast document", hr));
  ComRef<XmlDocumentIO> io;
  hr = doc->QueryInterface(kXmlDocumentIO, io.putVoid());
  if (SUCCEEDED(hr)) hr = io->LoadXml(xml.get());
  if (FAILED(hr)) return fail(hresultError("the toast text", hr));
  ComRef<IUnknown> xmlDoc;
  hr = doc->QueryInterface(kXmlDocument, xmlDoc.putVoid());
  if (FAILED(hr)) return fail(hresultError("the toast document", hr));
  ComRef<ToastFactory> factory;
  hr = rt.activationFactory(factoryClass.get(), kToastFactory, factory.putVoid());
  ComRef<IUnknown> notification;
  if (SUCCEEDED(hr)) hr = factory->CreateToastNotification(xmlDoc.get(), notification.put());
  if (FAILED(hr)) return fail(hresultError("the toast", hr));
  registerAppId();
  ComRef<ToastNotifier> notifier;
  hr = manager->CreateToastNotifierWithId(appId.get(), notifier.put());
  if (SUCCEEDED(hr)) hr = notifier->Show(notification.get());
  if (FAILED(hr)) return fail(hresultError("showing the toast", hr));
  return ok();
}

// A balloon needs an icon of a window of ours: a hidden window on a thread of its own owns it
// for the balloon's life.
Status balloon(const std::string& title, const std::string& body) {
  std::promise<Status> shown;
  auto result = shown.get_future();
  std::thread([title, body, shown = std::move(shown)]() mutable {
    HWND w = CreateWindowExW(0, L"STATIC", L"Tulvo", 0, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!w) {
      shown.set_value(fail(win32Error("notification window", GetLastError())));
      return;
    }
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = w;
    nid.uID = 0x54;
    nid.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    nid.hIcon = LoadIconW(nullptr, IDI_INFORMATION);
    wcsncpy(nid.szTip, L"Tulvo", std::size(nid.szTip) - 1);
    wcsncpy(nid.szInfoTitle, widen(title).c_str(), std::size(nid.szInfoTitle) - 1);
    wcsncpy(nid.szInfo, widen(body).c_str(), std::size(nid.szInfo) - 1);
    nid.dwInfoFlags = NIIF_INFO;
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
      DestroyWindow(w);
      shown.set_value(fail("no notification area to show a balloon in"));
      return;
    }
    shown.set_value(ok());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    Shell_NotifyIconW(NIM_DELETE, &nid);
    DestroyWindow(w);
  }).detach();
  return result.get();
}

class Win32Notifier final : public Notifier {
 public:
  Status notify(const std::string& title, const std::string& body) override {
    auto shown = toast(title, body);
    if (shown) return ok();
    // Said once: the reason stays the same for the life of the process.
    static std::once_flag told;
    std::call_once(told, [&] {
      writeLog(kInfo, "notify: %s; notifications come as balloons", shown.error().c_str());
    });
    auto b = balloon(title, body);
    if (!b) return fail(shown.error() + "; " + b.error());
    return ok();
  }

  Status beep() override {
    if (!MessageBeep(MB_ICONASTERISK)) return fail(win32Error("MessageBeep", GetLastError()));
    return ok();
  }
};

}  // namespace

std::shared_ptr<Notifier> makeWin32Notifier() { return std::make_shared<Win32Notifier>(); }

}  // namespace tulvo::os
