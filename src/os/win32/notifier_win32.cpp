// Toasts through PowerShell's WinRT projection under the application id "Tulvo" (two text lines,
// ToastText02); without PowerShell, a notification-area balloon. The information sound is
// MessageBeep(MB_ICONASTERISK).
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <future>
#include <thread>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {

std::string powerShellQuote(const std::string& text) {
  // PowerShell ends a single-quoted string at ' and at the typographic quotes U+2018..U+201B;
  // each is doubled, so the text stays one literal.
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = uint8_t(text[i]);
    if (c == '\'') {
      out += "''";
    } else if (c == 0xE2 && i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 &&
               uint8_t(text[i + 2]) >= 0x98 && uint8_t(text[i + 2]) <= 0x9B) {
      out.append(text, i, 3).append(text, i, 3);
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out + "'";
}

std::string toastScript(const std::string& title, const std::string& body) {
  return "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
         "ContentType = WindowsRuntime] > $null; "
         "$t = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
         "[Windows.UI.Notifications.ToastTemplateType]::ToastText02); "
         "$x = $t.GetElementsByTagName('text'); "
         "$x.Item(0).AppendChild($t.CreateTextNode(" +
         powerShellQuote(title) +
         ")) > $null; "
         "$x.Item(1).AppendChild($t.CreateTextNode(" +
         powerShellQuote(body) +
         ")) > $null; "
         "$n = [Windows.UI.Notifications.ToastNotification]::new($t); "
         "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('Tulvo').Show($"
         "n)";
}

namespace {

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
  explicit Win32Notifier(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Status notify(const std::string& title, const std::string& body) override {
    if (spawn_->start({"PowerShell", "-NoProfile", "-Command", toastScript(title, body)}))
      return ok();
    return balloon(title, body);
  }

  Status beep() override {
    if (!MessageBeep(MB_ICONASTERISK)) return fail(win32Error("MessageBeep", GetLastError()));
    return ok();
  }

 private:
  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<Notifier> makeWin32Notifier(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<Win32Notifier>(std::move(spawn));
}

}  // namespace tulvo::os
